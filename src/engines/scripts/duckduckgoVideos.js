// DuckDuckGo's video search, read from its start page: one pass per duration filter, each
// following the answers' `next` for a few pages. Answers the rows of all passes, each video once.
const PASSES = [__PASSES__];
const PAGES = 6;
const YOUTUBE = 'youtube.com';
const YOUTUBE_THUMBS = 'i.ytimg.com';
const YOUTUBE_SHORT = 'youtu.be';

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const here = location.origin + '/';
const words = encodeURIComponent(Q);

const tokenPage = await fetch(new URL('/?q=' + words + '&iax=videos&ia=videos', here).href);
const tokenText = await tokenPage.text();
const found = tokenText.match(/vqd=["']?([\d-]+)["']?/) || tokenText.match(/vqd=([\d-]+)&/);
if (!found)
    throw new Error('DuckDuckGo gave no search token');
const token = found[1];

const youtubeId = url => {
    const host = url.hostname.toLowerCase();
    let id = '';
    if (host === YOUTUBE_SHORT) {
        id = url.pathname.slice(1);
    } else if (host === YOUTUBE || host.endsWith('.' + YOUTUBE)) {
        if (url.pathname === '/watch')
            id = url.searchParams.get('v') || '';
        else
            id = (url.pathname.match(/^\/(?:shorts|embed)\/(.*)$/) || ['', ''])[1];
    }
    const match = id.match(/^[\w-]{11}/);
    return match ? match[0] : '';
};

const row = (item, page) => {
    let url = null;
    try {
        url = new URL(page);
    } catch (e) {
    }
    const id = url ? youtubeId(url) : '';
    const images = item.images || {};
    const views = Number(item.statistics && item.statistics.viewCount);
    return {
        kind: 'video',
        page,
        thumb: id ? 'https://' + YOUTUBE_THUMBS + '/vi/' + id + '/hqdefault.jpg'
                  : (images.large || images.medium || images.small || ''),
        title: item.title || '',
        site: (url && url.hostname.replace(/^(www|m)\./i, '')) || item.publisher || '',
        by: item.uploader || '',
        // "h:mm:ss" and "m:ss" alike: each piece is one more base-60 digit.
        dur: String(item.duration || '').split(':').reduce((total, piece) => total * 60 + (parseInt(piece, 10) || 0), 0),
        views: Number.isFinite(views) ? views : 0,
        date: item.published || '',
        full: '',
        w: 0,
        h: 0,
    };
};

// The answers may carry a fresher token, as text or keyed by the search words.
const tokenOf = answer => {
    const vqd = answer && answer.vqd;
    if (typeof vqd === 'string' || typeof vqd === 'number')
        return String(vqd);
    if (vqd && typeof vqd === 'object')
        return Object.values(vqd).find(value => typeof value === 'string' && value) || '';
    return '';
};

// A further page the answer names is followed only on the service's own https host.
const ownPage = address => {
    try {
        const url = new URL(address, here);
        return url.protocol === 'https:' && url.host === location.host;
    } catch (e) {
        return false;
    }
};

const rows = [];
const seen = new Set();
for (const len of PASSES) {
    const filter = len ? encodeURIComponent('publishedAfter:,videoDefinition:,videoDuration:' + len + ',videoLicense:')
                       : ',,,,';
    let request = 'v.js?l=wt-wt&o=json&sr=1&p=1&q=' + words + '&vqd=' + token + '&f=' + filter;
    for (let page = 0; page < PAGES && request; page++) {
        await sleep(600);
        const later = page > 0 || rows.length > 0;
        let answer;
        try {
            answer = await fetch(new URL(request, here).href, { headers: { 'Accept': 'application/json' } });
        } catch (error) {
            if (later)
                break;
            throw error;
        }
        if (!answer.ok) {
            if (later)
                break;
            throw new Error('DuckDuckGo answered ' + answer.status);
        }
        let json = {};
        try {
            json = (await answer.json()) || {};
        } catch (e) {
        }
        let fresh = 0;
        for (const item of Array.isArray(json.results) ? json.results : []) {
            const content = item && item.content ? String(item.content) : '';
            if (!content || seen.has(content))
                continue;
            seen.add(content);
            rows.push(row(item, content));
            fresh++;
        }
        if (page > 0 && fresh === 0)
            break;
        const next = typeof json.next === 'string' && ownPage(json.next) ? json.next : '';
        request = !next ? '' : /[?&]vqd=/.test(next) ? next : next + '&vqd=' + (tokenOf(json) || token);
    }
}
return rows;
