// Magnific photos: the site's own results feed, 50 pictures a page, read page after page in
// one run. Its picture server scales a picture to the width asked in "w".
const OWN_HOSTS = /(^|\.)freepik\.com$/;
const SITE = 'freepik.com';
const PAGE_LIMIT = __PAGES__;
const rows = [];
const sent = new Set();
for (let n = 1; n <= PAGE_LIMIT; n++) {
    if (n > 1)
        await sleep(700);
    const answer = await fetch(location.origin + '/api/regular/search?filters[content_type]=photo&locale=en&term='
        + encodeURIComponent(Q) + (n > 1 ? '&page=' + n : ''), { credentials: 'include', headers: { Accept: 'application/json' } });
    if (!answer.ok) {
        if (n === 1)
            throw new Error('Magnific answered ' + answer.status);
        break;
    }
    const data = object(await answer.json());
    for (const entry of Array.isArray(data.items) ? data.items : []) {
        const preview = object(entry && entry.preview);
        if (!preview.url || sent.has(entry.id))
            continue;
        sent.add(entry.id);
        const base = text(preview.url).split('?')[0];
        const pw = number(preview.width);
        const ph = number(preview.height);
        const scale = pw > 0 && ph > 0 ? 2000 / Math.max(pw, ph) : 0;
        const author = object(entry.author);
        rows.push({
            page: text(entry.url), full: base + '?w=2000', thumb: base + '?w=740', w: Math.round(pw * scale), h: Math.round(ph * scale),
            title: text(entry.name) + (entry.premium === true ? ' (Premium)' : ''), by: text(author.name || author.slug), site: SITE,
        });
    }
    if (n >= number(object(data.pagination).lastPage))
        break;
}
return rows;
