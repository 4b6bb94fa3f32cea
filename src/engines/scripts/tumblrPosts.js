// One run of Tumblr's picture search from its search page, with the page's own access token:
// first the posts the page already holds, then up to PER requests over four streams of the
// site's interface (search Top, search Latest, tag Latest, tag Top), each under its cap and all
// within BUDGET ms of the first run. What carries over between runs of the same words lives in
// window.__mvTumblr. Answers {hits, left}, or "" when the page has no token.
const CAPS = __CAPS__;
const BUDGET = __BUDGET__;
const PER = 4;
const GAP = 600;
const SITE = 'https://www.tumblr.com';
const DOMAIN = 'tumblr.com';
// Addresses the page hands over are followed with the user's cookies only on the site itself.
const OWN_HOSTS = ['www.tumblr.com', 'tumblr.com'];

const words = String(Q).trim();
const own = address => {
    try {
        const url = new URL(address);
        return url.protocol === 'https:' && OWN_HOSTS.includes(url.hostname) && !url.username && !url.password && !url.port;
    } catch (e) {
        return false;
    }
};

const pageState = () => {
    const element = document.getElementById('___INITIAL_STATE___');
    if (element) {
        try {
            return JSON.parse(element.textContent);
        } catch (e) {
        }
    }
    return window.___INITIAL_STATE___ || null;
};

let state = window.__mvTumblr;
if (!state || state.q !== words) {
    const page = pageState() || {};
    const store = page.apiFetchStore || {};
    if (!store.API_TOKEN)
        return '';
    let extra = {};
    try {
        extra = (typeof store.extraHeaders === 'string' ? JSON.parse(store.extraHeaders) : store.extraHeaders) || {};
    } catch (e) {
        extra = {};
    }
    const lower = words.toLowerCase();
    const entries = page.queries && Array.isArray(page.queries.queries) ? page.queries.queries : [];
    const mine = entries.find(entry => {
        const first = entry && Array.isArray(entry.queryKey) ? String(entry.queryKey[0]).toLowerCase() : '';
        return first.startsWith('searchtimeline') && first.includes('-' + lower + '-');
    });
    const pages = mine && mine.state && mine.state.data && Array.isArray(mine.state.data.pages) ? mine.state.data.pages : [];
    const firstPage = pages[0] || {};
    const items = Array.isArray(firstPage.items) ? firstPage.items : null;
    const encoded = encodeURIComponent(words);
    const search = '/v2/timeline/search?limit=20&days=0&query=' + encoded
        + '&timeline_type=post&skip_component=blog_search&reblog_info=true&post_type_filters=photo&post_role=any&mode=';
    const tag = '/v2/hubs/' + encoded + '/timeline?limit=14&hub_name=' + encoded + '&rawurldecode=1&skip_header=1&sort=';
    const api = typeof page.apiUrl === 'string' && own(page.apiUrl) ? page.apiUrl.replace(/\/$/, '') : SITE + '/api';
    const headers = Object.assign({}, extra && typeof extra === 'object' ? extra : {}, {
        'Authorization': 'Bearer ' + store.API_TOKEN,
        'Accept': 'application/json;format=camelcase',
    });
    state = window.__mvTumblr = {
        q: words, t0: Date.now(), api, headers,
        first: items,
        streams: [
            { next: items && items.length && typeof firstPage.nextLink === 'string' ? firstPage.nextLink : search + 'top', left: CAPS[0] },
            { next: search + 'recent', left: CAPS[1] },
            { next: tag + 'recent', left: CAPS[2] },
            { next: tag + 'top', left: CAPS[3] },
        ],
        seen: new Set(),
    };
}

const clean = text => String(text || '').replace(/\s+/g, ' ').trim().slice(0, 140);
const pick = (post, blocks, hits) => {
    for (const block of Array.isArray(blocks) ? blocks : []) {
        if (!block || block.type !== 'image' || !Array.isArray(block.media))
            continue;
        const media = block.media.filter(m => m && m.url && !m.cropped).sort((a, b) => (b.width || 0) - (a.width || 0));
        if (!media.length)
            continue;
        const widest = media[0];
        if ((widest.width || 0) < 120 && (widest.height || 0) < 120)
            continue;
        const key = widest.mediaKey || widest.url;
        if (state.seen.has(key))
            continue;
        state.seen.add(key);
        const fitting = media.filter(m => (m.width || 0) >= 400);
        const thumb = fitting.length ? fitting[fitting.length - 1] : widest;
        const blog = post.blogName || (post.blog && post.blog.name) || '';
        hits.push({
            page: post.postUrl || '', full: widest.url, thumb: thumb.url,
            w: widest.width || 0, h: widest.height || 0,
            title: clean(block.altText || post.summary),
            site: blog ? DOMAIN + '/' + blog : '',
        });
    }
};
const read = (elements, hits) => {
    for (const post of Array.isArray(elements) ? elements : []) {
        if (!post || post.objectType !== 'post')
            continue;
        pick(post, post.content, hits);
        for (const entry of Array.isArray(post.trail) ? post.trail : [])
            pick(post, entry && entry.content, hits);
    }
};
const left = () => state.streams.reduce((sum, s) => sum + (s.next && s.left > 0 ? s.left : 0), 0);
const stopAll = () => state.streams.forEach(s => { s.next = ''; });

const hits = [];
if (state.first) {
    const first = state.first;
    state.first = null;
    read(first, hits);
    if (hits.length)
        return { hits, left: left() };
}

let made = 0;
requests: for (const stream of state.streams) {
    while (stream.next && stream.left > 0 && made < PER) {
        if (Date.now() - state.t0 > BUDGET) {
            stopAll();
            break requests;
        }
        if (made > 0)
            await new Promise(done => setTimeout(done, GAP));
        made++;
        stream.left--;
        const address = state.api + stream.next;
        if (!own(address)) {
            stream.next = '';
            continue;
        }
        let json = null;
        try {
            const answer = await fetch(address, { credentials: 'include', headers: state.headers });
            if (answer.status === 429 || answer.status === 403) {
                stopAll();
                break requests;
            }
            if (answer.ok)
                json = await answer.json();
        } catch (e) {
        }
        if (!json)
            continue;
        const response = json.response || {};
        const timeline = response.timeline || response;
        const elements = Array.isArray(timeline.elements) ? timeline.elements : [];
        read(elements, hits);
        const link = timeline.links && timeline.links.next && timeline.links.next.href;
        stream.next = typeof link === 'string' ? (link.startsWith('/api/') ? link.slice(4) : link) : '';
        if (!elements.length)
            stream.next = '';
    }
}
return { hits, left: left() };
