// One page of Reddit's media search, fetched from the address Q on the page's own origin with the
// user's cookies and read as a document: the pictures on the site's picture hosts with the post
// each belongs to, and the address of the next page. Answers {hits, next, status}.
const SITE = 'https://www.reddit.com';
const DOMAIN = 'reddit.com';
const OWN = 'i.redd.it';
const EXTERNAL = 'external-preview.redd.it';
const HOSTS = ['preview.redd.it', EXTERNAL, OWN];
const ID = /(?:-v0-|^\/)([a-z0-9]{8,20})\.(jpe?g|png|gif|webp)$/i;
const POST_LINK = 'a[href*="/comments/"]';
const CONTEXT = 'data-faceplate-tracking-context';

const target = new URL(Q, location.origin);
if (target.origin !== location.origin)
    return { hits: [], next: '', status: 0 };
const answer = await fetch(target.href, { credentials: 'include' });
if (!answer.ok)
    return { hits: [], next: '', status: answer.status };
const doc = new DOMParser().parseFromString(await answer.text(), 'text/html');

const postLink = img => {
    const around = img.closest(POST_LINK);
    if (around)
        return around;
    let node = img.parentElement;
    for (let step = 0; node && step < 8; step++, node = node.parentElement) {
        const inside = node.querySelector(POST_LINK);
        if (inside)
            return inside;
    }
    return null;
};
const context = anchor => {
    const holder = anchor.hasAttribute(CONTEXT) ? anchor : (anchor.parentElement && anchor.parentElement.closest('[' + CONTEXT + ']'));
    try {
        return (holder && JSON.parse(holder.getAttribute(CONTEXT))) || {};
    } catch (e) {
        return {};
    }
};

const hits = [];
const seen = new Set();
for (const img of doc.querySelectorAll('img')) {
    const source = img.getAttribute('src') || '';
    let address;
    try {
        address = new URL(source);
    } catch (e) {
        continue;
    }
    if (address.protocol !== 'https:' || !HOSTS.includes(address.hostname))
        continue;
    const anchor = postLink(img);
    if (!anchor)
        continue;
    const match = address.pathname.match(ID);
    const own = address.hostname !== EXTERNAL && !!match;
    const key = own ? match[1] : address.hostname + address.pathname;
    if (seen.has(key))
        continue;
    seen.add(key);
    const about = context(anchor);
    const post = (about && about.post) || {};
    const subreddit = about && about.subreddit && about.subreddit.name;
    const alt = img.getAttribute('alt') || '';
    hits.push({
        page: new URL(anchor.getAttribute('href'), SITE).href.split('?')[0],
        full: own ? 'https://' + OWN + '/' + match[1] + '.' + match[2] : source,
        thumb: source,
        title: post.title || (alt === 'media poster' ? '' : alt),
        site: subreddit ? DOMAIN + '/r/' + subreddit : '',
        nsfw: !!(post.nsfw || post.over_18),
    });
}
const partials = doc.querySelectorAll('faceplate-partial[src*="/svc/shreddit/search"]');
const next = partials.length ? (partials[partials.length - 1].getAttribute('src') || '') : '';
return { hits, next, status: answer.status };
