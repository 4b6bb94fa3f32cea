// Unsplash's photos as its page shows them: presses "load more" (three times a page at most)
// and answers the photos with a link to their page that it hasn't answered before.
const SITE = 'unsplash.com';
const PLUS_HOST = 'plus.unsplash.com';
// The full picture is the address up to the size options that follow the photo's name.
const FULL = /^https:\/\/(images\.unsplash\.com|plus\.unsplash\.com)\/(?:premium_)?photo-[A-Za-z0-9_-]+/;
const PHOTO_PAGE = '/photos/';

const state = window.__mvUns = window.__mvUns || { sent: {}, clicks: 0 };

const loadMore = () => Array.from(document.querySelectorAll('button, a'))
    .find(element => /^\s*load more\s*$/i.test(element.innerText || ''));
const more = loadMore();
if (more && state.clicks < 3) {
    state.clicks += 1;
    more.click();
}

const photoLink = img => {
    for (let link = img.closest('a'); link; link = link.parentElement && link.parentElement.closest('a')) {
        if (link.href.includes(PHOTO_PAGE))
            return link;
    }
    const scope = img.closest('figure') || img.parentElement || document;
    return Array.from(scope.querySelectorAll('a')).find(link => link.href.includes(PHOTO_PAGE)) || null;
};

const rows = [];
for (const img of document.querySelectorAll('img')) {
    const source = img.currentSrc || img.getAttribute('src') || '';
    const found = FULL.exec(source);
    if (!found || state.sent[found[0]])
        continue;
    // A photo whose link isn't there yet may be answered by a later run.
    const link = photoLink(img);
    if (!link)
        continue;
    state.sent[found[0]] = true;
    const title = img.getAttribute('alt') || '';
    rows.push({
        page: link.href,
        full: found[0],
        thumb: source,
        w: 0,
        h: 0,
        title: found[1] === PLUS_HOST ? title + ' (Unsplash+: watermarked)' : title,
        site: SITE,
    });
}
return JSON.stringify(rows);
