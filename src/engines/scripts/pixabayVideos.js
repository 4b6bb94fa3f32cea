// Pixabay videos: one results page of about 100 a call.
const OWN_HOSTS = /(^|\.)pixabay\.com$/;
const SITE = 'pixabay.com';
const HOME = 'https://pixabay.com';
const FILES = 'https://cdn.pixabay.com/video/';
const state = window.__mvPix || (window.__mvPix = { next: 1, pages: 99, sent: {} });
const data = await pixabayPage(state);
if (!data)
    return 'done';
// The page names its files on the video file server without that server.
const file = address => !address ? '' : /^https?:/i.test(address) ? address : FILES + text(address).replace(/^\//, '');
const rows = [];
for (const entry of Array.isArray(data.results) ? data.results : []) {
    if (!entry || entry.mediaType !== 'video' || state.sent[entry.id])
        continue;
    state.sent[entry.id] = true;
    const sources = object(entry.sources);
    const user = object(entry.user);
    const full = file(text(sources.mp4));
    const thumb = file(text(sources.thumbnail || sources.metaThumbnail || entry.metaThumbnail));
    const day = (full || thumb).match(/\/video\/(\d{4})\/(\d{2})\/(\d{2})\//);
    rows.push({
        kind: 'video', site: SITE, page: resolved(entry.href || '/videos/' + entry.id + '/', HOME), thumb,
        title: text(entry.title || entry.alt || entry.name || entry.description),
        by: text(user.username) || names(user.firstName, user.lastName),
        dur: number(entry.duration), views: number(entry.viewCount),
        date: day ? day.slice(1, 4).join('-') : text(entry.uploadDate),
        full, w: number(entry.width), h: number(entry.height),
    });
}
return rows;
