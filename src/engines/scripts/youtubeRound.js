// One round of a YouTube search from its results page: asks the site's own search service,
// as the page does while scrolled, for a few more pages of each of several filtered searches
// of the words Q ("streams", STREAMS, each a filter parameter), two streams at a time. The
// streams' progress and the videos already answered stay in window.__mvYouTube for the next
// round. Answers {hits: this round's new rows, done: whether every stream has ended}.
__YOUTUBE_DATA__
const STREAMS = __STREAMS__;
const PAGES = __PAGES__;
// Pages one stream asks per round, streams asked side by side, and the pause between two
// pages of one stream.
const STEP = 3;
const AT_ONCE = 2;
const GAP = 800;
// A page that hasn't answered by then fails like a refused one.
const PAGE_LIMIT = 20000;
// A stream ends after this many pages in a row that brought fewer than LOW_ROWS new videos.
const LOW_PAGES = 3;
const LOW_ROWS = 4;

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const key = Q + '|' + STREAMS.join(',');
let state = window.__mvYouTube;
if (!state || state.key !== key) {
    state = {
        key,
        seen: new Set(),
        streams: STREAMS.map(p => ({p, next: '', pages: 0, low: 0, done: false, err: ''})),
    };
    window.__mvYouTube = state;
}

const rows = [];
// The stream whose answer is being walked: walks run whole between two awaits.
let walking = null;
const yt = ytData(state.seen, rows, token => {
    if (walking)
        walking.next = token;
});

const config = (window.ytcfg && typeof window.ytcfg.data_ === 'object' && window.ytcfg.data_) || {};
const context = config.INNERTUBE_CONTEXT && typeof config.INNERTUBE_CONTEXT === 'object'
    ? JSON.parse(JSON.stringify(config.INNERTUBE_CONTEXT))
    : {client: {clientName: 'WEB', clientVersion: config.INNERTUBE_CLIENT_VERSION || ''}};
if (!context.client || typeof context.client !== 'object')
    context.client = {};
// Counts and dates in English whatever the page's language, so the readers understand them.
context.client.hl = 'en';
const headers = {
    'Content-Type': 'application/json',
    'X-Youtube-Client-Name': String(config.INNERTUBE_CONTEXT_CLIENT_NAME || 1),
    'X-Youtube-Client-Version': String(config.INNERTUBE_CLIENT_VERSION || context.client.clientVersion || ''),
    'X-Goog-Visitor-Id': String(config.VISITOR_DATA || context.client.visitorData || ''),
};

const ask = async members => {
    const stop = new AbortController();
    const timer = setTimeout(() => stop.abort(), PAGE_LIMIT);
    try {
        const answer = await fetch(location.origin + '/youtubei/v1/search?prettyPrint=false', {
            method: 'POST',
            credentials: 'include',
            headers,
            body: JSON.stringify(Object.assign({context}, members)),
            signal: stop.signal,
        });
        if (!answer.ok)
            throw new Error('YouTube answered ' + answer.status);
        return await answer.json();
    } finally {
        clearTimeout(timer);
    }
};

const work = async stream => {
    for (let step = 0; step < STEP && !stream.done; step++) {
        if (stream.pages > 0) {
            await sleep(GAP);
            // Another stream's refusal may have ended every stream meanwhile.
            if (stream.done)
                break;
        }
        let data;
        try {
            data = await ask(stream.pages === 0 ? {query: Q, params: stream.p} : {continuation: stream.next});
        } catch (error) {
            stream.done = true;
            stream.err = String((error && error.message) || error);
            // The site asks to stop: no stream asks again.
            if (/ (403|429)$/.test(stream.err)) {
                for (const other of state.streams)
                    other.done = true;
            }
            return;
        }
        stream.next = '';
        const before = rows.length;
        walking = stream;
        try {
            yt.walk(data, 0);
        } finally {
            walking = null;
        }
        stream.low = rows.length - before < LOW_ROWS ? stream.low + 1 : 0;
        stream.pages += 1;
        if (!stream.next || stream.pages >= PAGES || stream.low >= LOW_PAGES)
            stream.done = true;
    }
};

await Promise.all(state.streams.filter(stream => !stream.done).slice(0, AT_ONCE).map(work));

if (state.seen.size === 0) {
    const failed = state.streams.find(stream => stream.err);
    if (failed)
        throw new Error(failed.err);
}
return {hits: rows, done: state.streams.every(stream => stream.done)};
