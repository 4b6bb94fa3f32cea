// Pixabay photos: one results page of about 100 a call. Without signing in the site gives
// at most 1280 on the long side, so the sizes of such copies are scaled to that.
const OWN_HOSTS = /(^|\.)pixabay\.com$/;
const SITE = 'pixabay.com';
const HOME = 'https://pixabay.com';
const KINDS = ['photo', 'illustration', 'vector'];
const state = window.__mvPixP || (window.__mvPixP = { next: 1, pages: 99, sent: {} });
const data = await pixabayPage(state);
if (!data)
    return 'done';
const rows = [];
for (const entry of Array.isArray(data.results) ? data.results : []) {
    if (!entry || !KINDS.includes(entry.mediaType) || state.sent[entry.id])
        continue;
    state.sent[entry.id] = true;
    const sources = object(entry.sources);
    const user = object(entry.user);
    const full = text(sources['2x'] || sources['1x']);
    let w = number(entry.width);
    let h = number(entry.height);
    const longest = Math.max(w, h);
    if (/_1280\./.test(full) && longest > 1280) {
        w = Math.round(w * 1280 / longest);
        h = Math.round(h * 1280 / longest);
    }
    let date = text(entry.uploadDate);
    try {
        const day = new URL(full).pathname.match(/\/photo\/(\d{4})\/(\d{2})\/(\d{2})\//);
        if (day)
            date = day.slice(1, 4).join('-');
    } catch (e) {
    }
    rows.push({
        page: resolved(entry.href || '/photos/' + entry.id + '/', HOME), full, thumb: text(sources['1x'] || full), w, h,
        title: text(entry.alt || entry.title || entry.name || entry.description) + (entry.isAiGenerated === true ? ' (AI-made)' : ''),
        by: text(user.username) || names(user.firstName, user.lastName), date, site: SITE,
    });
}
return rows;
