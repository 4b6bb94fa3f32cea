// Vecteezy videos: one results page of about 100 a call, following each page's next-page link.
const OWN_HOSTS = /(^|\.)vecteezy\.com$/;
const SITE = 'vecteezy.com';
const HOME = 'https://www.vecteezy.com';
const state = window.__mvVec || (window.__mvVec = { next: location.href, sent: {} });
const doc = await nextDocument(state);
if (!doc)
    return 'done';
const rows = [];
for (const item of doc.querySelectorAll('li[data-item-id][data-content-type="video"]')) {
    const id = item.getAttribute('data-item-id');
    const link = item.querySelector('a[href*="/video/"]');
    if (!link || state.sent[id])
        continue;
    state.sent[id] = true;
    const data = ldData(item);
    const picture = item.querySelector('img');
    let thumb = text(data.thumbnailUrl);
    if (!thumb && picture)
        thumb = widest(picture.getAttribute('srcset')) || picture.getAttribute('src') || '';
    rows.push({
        kind: 'video', site: SITE, page: resolved(link.getAttribute('href'), HOME), thumb: resolved(thumb, HOME),
        title: text(link.getAttribute('title') || data.name || (picture && picture.getAttribute('alt'))).trim(),
        by: text(object(data.creator).name || item.getAttribute('data-grid-item-decorator-user-display-name-param')),
        dur: 0, views: 0, date: text(data.uploadDate),
        full: resolved(item.getAttribute('data-video-url') || text(data.contentUrl), HOME), w: 0, h: 0,
    });
}
followNext(state, doc, HOME, rows.length > 0);
return rows;
