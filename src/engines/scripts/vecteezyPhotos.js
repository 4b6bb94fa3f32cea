// Vecteezy photos: one results page of 100 a call, following each page's next-page link.
const OWN_HOSTS = /(^|\.)vecteezy\.com$/;
const SITE = 'vecteezy.com';
const HOME = 'https://www.vecteezy.com';
const state = window.__mvVecP || (window.__mvVecP = { next: location.href, sent: {} });
const doc = await nextDocument(state);
if (!doc)
    return 'done';
const rows = vecteezyItems(doc, state, 'photo', '/photo/').map(({ link, data, picture, thumb }) => {
    // The site's largest public copy, 1960 on the long side.
    const full = text(data.contentUrl).replace('/non_2x/', '/large_2x/');
    return {
        page: resolved(link.getAttribute('href'), HOME),
        full: resolved(full, HOME) || resolved(thumb, HOME), thumb: resolved(thumb, HOME),
        title: text(data.name || link.getAttribute('title') || (picture && picture.getAttribute('alt'))).trim(),
        by: text(object(data.creator).name), date: text(data.uploadDate).slice(0, 10), site: SITE,
    };
});
followNext(state, doc, HOME, rows.length > 0);
return rows;
