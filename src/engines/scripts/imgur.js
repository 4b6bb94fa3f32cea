// Imgur: its search pages sorted by score, 60 posts a page, read the way its own page loads
// more while scrolled, all in one run.
const OWN_HOSTS = /(^|\.)imgur\.com$/;
const SITE = 'imgur.com';
const HOME = 'https://imgur.com';
const PICTURES = 'https://i.imgur.com/';
// The small square copy a post shows: its picture id, "b", an extension.
const SQUARE = /i\.imgur\.com\/([A-Za-z0-9_]{5,8}?)b\.([A-Za-z0-9]+)/;
const PAGE_LIMIT = __PAGES__;
const rows = [];
const sent = new Set();
for (let n = 0; n < PAGE_LIMIT; n++) {
    if (n > 0)
        await sleep(2000);
    const answer = await fetch(location.origin + '/search/score/all/page/' + n + '?scrolled&q=' + encodeURIComponent(Q)
        + '&q_size_is_mpx=off', { credentials: 'include' });
    if (!answer.ok) {
        if (n === 0)
            throw new Error('Imgur answered ' + answer.status);
        break;
    }
    const posts = (await parsed(answer)).querySelectorAll('.post');
    if (!posts.length)
        break;
    for (const post of posts) {
        const link = post.querySelector('a.image-list-link[href]');
        const picture = post.querySelector('img');
        const found = picture && (picture.getAttribute('src') || '').match(SQUARE);
        if (!link || !found || sent.has(found[1]))
            continue;
        sent.add(found[1]);
        const caption = post.querySelector('.hover p');
        rows.push({
            page: resolved(link.getAttribute('href'), HOME), full: PICTURES + found[1] + '.' + found[2],
            thumb: PICTURES + found[1] + 'm.' + found[2],
            title: text((caption && caption.textContent) || picture.getAttribute('alt')).trim(), site: SITE,
        });
    }
}
return rows;
