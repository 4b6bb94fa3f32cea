// Pexels' photos from the page's own data and from every answer of its search feed that the
// page asks for, collected by its fetch and XMLHttpRequest, which this reader wraps on its
// first run. Presses "load more" at most once every 2.5 s so the page asks for the next
// page, and answers the photos it hasn't answered before.
const SITE = 'pexels.com';
const PHOTO_PAGE = 'https://www.pexels.com/photo/';
const FEED = /\/api\/v\d+\/search\/photos|\/api\/v\d+\/search\?/;

const text = value => (value === undefined || value === null) ? '' : String(value);
const number = value => {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
};
const object = value => (value && typeof value === 'object') ? value : {};

const state = window.__mvPexP = window.__mvPexP || { items: [], hooked: false, sent: {}, at: 0 };
const take = json => {
    const data = object(json).data;
    if (!Array.isArray(data))
        return;
    for (const entry of data) {
        if (entry && entry.attributes && entry.attributes.image)
            state.items.push(entry);
    }
};

if (!state.hooked) {
    state.hooked = true;
    try {
        take(JSON.parse(document.getElementById('__NEXT_DATA__').textContent).props.pageProps.initialData);
    } catch (e) {
    }
    const ownFetch = window.fetch;
    window.fetch = function (input, init) {
        const answer = ownFetch.apply(this, arguments);
        const address = typeof input === 'string' ? input : text(input && input.url);
        if (FEED.test(address))
            answer.then(response => response.clone().json()).then(take).catch(() => {});
        return answer;
    };
    const ownOpen = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (method, address) {
        if (FEED.test(text(address))) {
            this.addEventListener('load', () => {
                try {
                    take(JSON.parse(this.responseText));
                } catch (e) {
                }
            });
        }
        return ownOpen.apply(this, arguments);
    };
}

const more = Array.from(document.querySelectorAll('button, a'))
    .find(element => /^\s*load more\s*$/i.test(element.innerText || ''));
if (more && Date.now() - state.at > 2500) {
    state.at = Date.now();
    more.click();
}

const withoutQuery = address => address.split('?')[0];
const rows = [];
for (const entry of state.items) {
    const a = object(entry.attributes);
    const image = object(a.image);
    const user = object(a.user);
    const id = text(a.id || entry.id);
    if (state.sent[id])
        continue;
    state.sent[id] = true;
    const first = text(image.large) || text(image.medium) || text(image.small);
    const slug = text(a.slug);
    rows.push({
        site: SITE,
        page: PHOTO_PAGE + (slug ? slug + '-' : '') + id + '/',
        full: withoutQuery(first),
        thumb: text(image.medium) || text(image.small) || first,
        w: number(a.width),
        h: number(a.height),
        title: text(a.alt) || text(a.title) || text(a.description),
        by: [text(user.first_name), text(user.last_name)].filter(Boolean).join(' ') || text(user.username),
        date: (text(a.publish_at) || text(a.created_at)).slice(0, 10),
    });
}
return JSON.stringify(rows);
