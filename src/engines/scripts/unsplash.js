// Unsplash: the pictures its search page shows, each once; "Load more" is pressed at most
// three times over one page, after which scrolling loads more.
const OWN_HOSTS = /(^|\.)unsplash\.com$/;
const SITE = 'unsplash.com';
const PICTURE = /^https:\/\/(images|plus)\.unsplash\.com\/(?:premium_)?photo-[A-Za-z0-9_-]+/;
const PHOTO_LINK = 'a[href*="/photos/"]';
const state = window.__mvUns || (window.__mvUns = { sent: {}, clicks: 0 });
const control = loadMore();
if (control && state.clicks < 3) {
    state.clicks += 1;
    control.click();
}
const linkOf = picture => {
    const enclosing = picture.closest(PHOTO_LINK);
    if (enclosing)
        return enclosing;
    // The picture's own figure, else its parent: a link of another picture is never taken.
    const scope = picture.closest('figure') || picture.parentElement || document;
    return scope.querySelector(PHOTO_LINK);
};
const rows = [];
for (const picture of document.querySelectorAll('img')) {
    const shown = picture.currentSrc || picture.getAttribute('src') || '';
    const found = shown.match(PICTURE);
    if (!found || state.sent[found[0]])
        continue;
    const link = linkOf(picture);
    if (!link)
        continue;
    state.sent[found[0]] = true;
    rows.push({
        page: link.href, full: found[0], thumb: shown, w: 0, h: 0, site: SITE,
        title: (picture.getAttribute('alt') || '') + (found[1] === 'plus' ? ' (Unsplash+: watermarked)' : ''),
    });
}
return rows;
