// One batch of Reddit's media search restricted to the videos the site hosts itself, read on
// that search page: the page itself first, then further pieces of the search, while the posts
// search of the same words gives each post's date. State lives in window.__mvVideos. Answers
// {hits, more}.
const PIECES = 3;
const GAP = 1000;
const DATE_WAIT = 2500;
const SITE = 'https://www.reddit.com';
const DOMAIN = 'reddit.com';
const VIDEO_HOST = 'v.redd.it';
// Addresses the pages hand over are fetched with the user's cookies only on the site itself.
const OWN_HOSTS = ['www.reddit.com', 'reddit.com'];

const sleep = ms => new Promise(done => setTimeout(done, ms));
const absolute = address => {
    try {
        return new URL(address, SITE).href;
    } catch (e) {
        return '';
    }
};
const own = address => {
    try {
        const url = new URL(address, location.origin);
        return url.protocol === 'https:' && OWN_HOSTS.includes(url.hostname) && !url.username && !url.port ? url.pathname + url.search : '';
    } catch (e) {
        return '';
    }
};
const contextOf = element => {
    try {
        return JSON.parse((element && element.getAttribute('data-faceplate-tracking-context')) || '{}') || {};
    } catch (e) {
        return {};
    }
};
const nextOf = doc => {
    const partial = doc.querySelector('faceplate-partial[src*="cursor="]');
    return partial ? own(partial.getAttribute('src') || '') : '';
};
const piece = async address => {
    try {
        const answer = await fetch(address, { credentials: 'include' });
        return answer.ok ? new DOMParser().parseFromString(await answer.text(), 'text/html') : null;
    } catch (e) {
        return null;
    }
};

let state = window.__mvVideos;
if (!state) {
    const words = encodeURIComponent(Q + ' site:' + VIDEO_HOST).replace(/%20/g, '+');
    state = window.__mvVideos = {
        first: true, next: '', read: 0, postsRead: 0, dates: {}, seen: new Set(),
        posts: '/svc/shreddit/search/?q=' + words + '&type=link',
    };
}

const docs = [];
let pieces = PIECES;
if (state.first) {
    state.first = false;
    docs.push(document);
    state.next = nextOf(document);
    state.read = 2;
    pieces = 2;
}
const limit = state.read + pieces + 2;

const media = (async () => {
    for (let n = 0; n < pieces && state.next; n++) {
        await sleep(GAP);
        const doc = await piece(state.next);
        if (!doc) {
            state.next = '';
            break;
        }
        docs.push(doc);
        state.next = nextOf(doc);
        state.read++;
    }
})();
const dates = (async () => {
    while (state.posts && state.postsRead < limit) {
        if (state.postsRead > 0)
            await sleep(GAP);
        const doc = await piece(state.posts);
        state.postsRead++;
        if (!doc) {
            state.posts = '';
            break;
        }
        for (const tracker of doc.querySelectorAll('search-telemetry-tracker[view-events]')) {
            const post = contextOf(tracker).post || {};
            const time = tracker.querySelector('faceplate-timeago[ts]');
            if (post.id && time)
                state.dates[post.id] = time.getAttribute('ts').replace(/\.\d+/, '').replace(/\+0000$/, 'Z');
        }
        state.posts = nextOf(doc);
    }
})();
await media;
await Promise.race([dates, sleep(DATE_WAIT)]);

const chosen = list => {
    let best = null;
    for (const copy of Array.isArray(list) ? list : []) {
        if (!copy || !copy.source || !copy.source.url)
            continue;
        const h264 = /264|avc/i.test(copy.videoCodec || '') || !/vp9|av1/i.test(copy.source.url);
        const size = copy.source.dimensions || {};
        const area = (size.width || 0) * (size.height || 0);
        if (!best || (h264 && !best.h264) || (h264 === best.h264 && area > best.area))
            best = { copy, h264, area, size };
    }
    return best;
};

const hits = [];
for (const doc of docs) {
    for (const unit of doc.querySelectorAll('[data-id="search-media-post-unit"]')) {
        const player = unit.querySelector('shreddit-player, shreddit-player-2');
        const link = unit.querySelector('a[href*="/comments/"]');
        if (!player || !link)
            continue;
        const page = absolute(link.getAttribute('href')).split('?')[0];
        if (!page || state.seen.has(page))
            continue;
        state.seen.add(page);
        let packaged = {};
        try {
            packaged = JSON.parse(player.getAttribute('packaged-media-json') || '{}') || {};
        } catch (e) {
        }
        const mp4s = packaged.playbackMp4s || {};
        const best = chosen(mp4s.permutations);
        const about = contextOf(unit);
        const post = about.post || {};
        const by = [about.profile && about.profile.name ? 'u/' + about.profile.name : '',
            about.subreddit && about.subreddit.name ? 'r/' + about.subreddit.name : ''].filter(Boolean).join(' · ');
        hits.push({
            kind: 'video', page,
            thumb: player.getAttribute('poster') ? absolute(player.getAttribute('poster')) : '',
            title: (post.title || link.textContent || '').trim(),
            site: DOMAIN, by,
            dur: Math.round(Number(mp4s.duration || packaged.duration) || 0), views: 0,
            date: (post.id && state.dates[post.id]) || '',
            full: best ? best.copy.source.url : '',
            nsfw: !!(post.nsfw || post.over_18),
            w: best ? best.size.width || 0 : 0, h: best ? best.size.height || 0 : 0,
        });
    }
}
return { hits, more: !!state.next };
