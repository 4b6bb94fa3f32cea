// Rumble's video search pages, fetched with the user's cookies from the site's origin and read
// as documents. A page that brings nothing new ends the paging.
const PAGE_LIMIT = __PAGES__;
const SITE = 'rumble.com';
const HOME = 'https://rumble.com';
const ITEMS = 'article.video-item, .video-listing-entry, .videostream';
const LINK = 'a.video-item--a[href], a.videostream__link[href], a[href^="/v"]';

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const seconds = value => {
    const pieces = String(value || '').trim().split(':');
    if (!String(value || '').trim() || pieces.some(piece => !/^\d+$/.test(piece.trim())))
        return 0;
    return pieces.reduce((total, piece) => total * 60 + Number(piece), 0);
};
const count = value => {
    const found = String(value || '').replace(/,/g, '').match(/(\d+(?:\.\d+)?)\s*([kmb])?/i);
    if (!found)
        return 0;
    return Math.round(Number(found[1]) * ({ k: 1e3, m: 1e6, b: 1e9 }[(found[2] || '').toLowerCase()] || 1));
};
const valueOf = element => element ? element.getAttribute('data-value') || element.textContent || '' : '';
const absolute = address => new URL(address, HOME).href;
const bareText = element => {
    if (!element)
        return '';
    const copy = element.cloneNode(true);
    copy.querySelectorAll('svg, title').forEach(child => child.remove());
    return (copy.textContent || '').trim();
};

const rows = [];
const seen = new Set();
for (let n = 1; n <= PAGE_LIMIT; n++) {
    const answer = await fetch(location.origin + '/search/video?q=' + encodeURIComponent(Q) + (n > 1 ? '&page=' + n : ''),
        { credentials: 'include' });
    if (!answer.ok) {
        if (n === 1)
            throw new Error('Rumble answered ' + answer.status);
        break;
    }
    const doc = new DOMParser().parseFromString(await answer.text(), 'text/html');
    let fresh = 0;
    for (const item of doc.querySelectorAll(ITEMS)) {
        const link = item.querySelector(LINK);
        if (!link)
            continue;
        const url = new URL(link.getAttribute('href'), HOME);
        url.search = '';
        const page = url.href;
        if (seen.has(page))
            continue;
        seen.add(page);
        const picture = item.querySelector('img');
        const source = picture ? picture.getAttribute('src') || picture.getAttribute('data-src') || '' : '';
        const heading = item.querySelector('.video-item--title, h3');
        const time = item.querySelector('time[datetime]');
        rows.push({
            kind: 'video', page, thumb: source ? absolute(source) : '',
            title: ((heading && heading.textContent) || (picture && picture.getAttribute('alt')) || '').trim(), site: SITE,
            by: bareText(item.querySelector('.video-item--by, address, .channel__name')),
            dur: seconds(valueOf(item.querySelector('.video-item--duration, .videostream__time, [class*="duration"]'))),
            views: count(valueOf(item.querySelector('.video-item--views, .videostream__views, [class*="views"]'))),
            date: time ? time.getAttribute('datetime') : '', full: '', w: 0, h: 0,
        });
        fresh++;
    }
    if (!fresh)
        break;
    if (n < PAGE_LIMIT)
        await sleep(400);
}
return rows;
