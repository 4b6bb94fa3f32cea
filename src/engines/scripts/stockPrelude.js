// Helpers of the stock sites' readers, put in front of each reader. Each reader names its
// site's own hosts in OWN_HOSTS.
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = value => value === undefined || value === null ? '' : String(value);
const number = value => {
    const n = Number(value);
    return value === null || value === '' || !Number.isFinite(n) ? 0 : n;
};
const names = (...parts) => parts.map(text).filter(part => part).join(' ');
// An address made absolute against a base; "" when empty or unreadable.
const resolved = (address, base) => {
    if (!address)
        return '';
    try {
        return new URL(address, base).href;
    } catch (e) {
        return '';
    }
};
// Whether an address is https on the site's own hosts.
const isOwn = address => {
    try {
        const url = new URL(address, location.href);
        return url.protocol === 'https:' && OWN_HOSTS.test(url.hostname);
    } catch (e) {
        return false;
    }
};
// Fetches with the user's cookies. Only https addresses on the site's own hosts go out: a page
// may hand over any address, and any other counts as no page (null).
const fetchOwn = async (address, headers) =>
    isOwn(address) ? fetch(new URL(address, location.href).href, { credentials: 'include', headers: headers || {} }) : null;
const parsed = async answer => new DOMParser().parseFromString(await answer.text(), 'text/html');
// The loaded page's own address with one query item set to `n` (added when missing), the
// rest of its query left as the site wrote it.
const pageAddress = (name, n) => {
    const url = new URL(location.href);
    const item = name + '=' + n;
    let found = false;
    const items = url.search.replace(/^\?/, '').split('&').filter(piece => piece).map(piece => {
        if (piece.split('=')[0] !== name)
            return piece;
        found = true;
        return item;
    });
    if (!found)
        items.push(item);
    url.search = '?' + items.join('&');
    return url.href;
};
// Sites paged by a page number: the loaded page is the first, each later one is fetched with
// the query item `name` set to its number. null, with state.done set, when that page fails.
const numberedPage = async (state, name, n) => {
    if (n === 1)
        return document;
    const answer = await fetchOwn(pageAddress(name, n));
    if (!answer || !answer.ok) {
        state.done = true;
        return null;
    }
    return parsed(answer);
};
// The page's "Load more" control: the first button or link whose visible text says so.
const loadMore = () => [...document.querySelectorAll('button, a')]
    .find(element => (element.innerText || '').trim().toLowerCase() === 'load more') || null;
// The candidate of a srcset with the largest width (one without a readable width counts as
// 1; among equal widths the later one wins); "" when there is none.
const widest = srcset => {
    let best = '';
    let bestWidth = -1;
    for (const candidate of text(srcset).split(',')) {
        const [address, descriptor] = candidate.trim().split(/\s+/);
        if (!address)
            continue;
        const width = /^\d+w$/.test(descriptor || '') ? parseInt(descriptor, 10) : 1;
        if (width >= bestWidth) {
            best = address;
            bestWidth = width;
        }
    }
    return best;
};
// The JSON text of an element of the document, or undefined.
const embedded = (doc, id) => {
    const element = doc.getElementById(id);
    try {
        return element ? JSON.parse(element.textContent) : undefined;
    } catch (e) {
        return undefined;
    }
};
const path = (value, ...members) => members.reduce((at, member) => at && typeof at === 'object' ? at[member] : undefined, value);
const object = value => value && typeof value === 'object' && !Array.isArray(value) ? value : {};
