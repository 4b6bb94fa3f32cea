// Magnific videos: the site's own results feed, 50 a page, one page a call.
const OWN_HOSTS = /(^|\.)freepik\.com$/;
const SITE = 'freepik.com';
const HOME = 'https://www.freepik.com';
const state = window.__mvMag || (window.__mvMag = { next: 1, pages: 99, sent: {} });
if (state.next > state.pages)
    return 'done';
const answer = await fetch(HOME + '/api/videos?format[search]=1&locale=en&term=' + encodeURIComponent(Q) + '&type[video]=1'
    + (state.next > 1 ? '&page=' + state.next : ''), { credentials: 'include', headers: { Accept: 'application/json' } });
if (!answer.ok) {
    if (state.next === 1)
        throw new Error('Magnific answered ' + answer.status);
    state.pages = 0;
    return 'done';
}
const data = object(await answer.json());
state.next += 1;
const pages = object(data.metas).pages;
if (typeof pages === 'number' && pages !== 0)
    state.pages = pages;
// The size from the quality's short side and the native shape.
const size = item => {
    const quality = text(item.quality);
    const lines = quality.match(/(\d{3,4})p/i);
    const short = lines ? Number(lines[1]) : /4k/i.test(quality) ? 2160 : 0;
    const ratio = text(item.nativeAspectRatio).match(/(\d+(?:\.\d+)?)\s*:\s*(\d+(?:\.\d+)?)/);
    const shape = ratio && Number(ratio[2]) > 0 ? Number(ratio[1]) / Number(ratio[2]) : 0;
    if (!short || !shape)
        return [0, 0];
    return shape >= 1 ? [Math.round(short * shape), short] : [short, Math.round(short / shape)];
};
const rows = [];
for (const item of Array.isArray(data.items) ? data.items : []) {
    if (!item || !item.url || state.sent[item.id])
        continue;
    state.sent[item.id] = true;
    const stills = Array.isArray(item.thumbnails) ? item.thumbnails : [];
    const last = stills.length ? object(stills[stills.length - 1]).url : '';
    const author = object(item.author);
    const [w, h] = size(item);
    rows.push({
        kind: 'video', site: SITE, page: resolved(text(item.url), HOME),
        thumb: resolved(text(item.posterLarge || item.poster || last), HOME), title: text(item.name),
        by: text(author.name || author.slug), dur: number(item.duration), views: 0, date: text(item.created),
        full: resolved(text(item.videoSrc || item.videoSrcFallback), HOME), w, h,
    });
}
return rows;
