// Vecteezy videos: one results page of about 100 a call, following each page's next-page link.
const OWN_HOSTS = /(^|\.)vecteezy\.com$/;
const SITE = 'vecteezy.com';
const HOME = 'https://www.vecteezy.com';
const state = window.__mvVec || (window.__mvVec = { next: location.href, sent: {} });
const doc = await nextDocument(state);
if (!doc)
    return 'done';
const rows = vecteezyItems(doc, state, 'video', '/video/').map(({ item, link, data, picture, thumb }) => ({
    kind: 'video', site: SITE, page: resolved(link.getAttribute('href'), HOME), thumb: resolved(thumb, HOME),
    title: text(link.getAttribute('title') || data.name || (picture && picture.getAttribute('alt'))).trim(),
    by: text(object(data.creator).name || item.getAttribute('data-grid-item-decorator-user-display-name-param')),
    dur: 0, views: 0, date: text(data.uploadDate),
    full: resolved(item.getAttribute('data-video-url') || text(data.contentUrl), HOME), w: 0, h: 0,
}));
followNext(state, doc, HOME, rows.length > 0);
return rows;
