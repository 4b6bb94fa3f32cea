// Facebook's video search page: videos from the data the page carries, from the site's own
// answers caught while the page moves down, from cards that link to a video and from
// picture cards that show a video's length. The first sighting of each value stays. Keeps a
// small summary of the page in window.__mvv.diag, for the log, to tell a changed page from
// an empty search.
const HOST = 'https://www.facebook.com';
const SITE = 'facebook.com';
const OWN_HOST = /^(?:www\.)?facebook\.com$/i;
const SHORT_HOST = /^fb\.watch$/i;
const VIDEO_LINKS = 'a[href*="/reel/"], a[href*="/videos/"], a[href*="/watch/?"], a[href*="/watch/live/?"]';
const CLOCK = /^(\d{1,2}:)?\d{1,2}:\d{2}$/;
const VIEWS = /[\d.,]+\s*[KMB]?\s+(views|plays)/i;
const ELSEWHERE = /\/(hashtag|search|login)\b/;

const textOf = value => typeof value === 'string' ? value
    : (value && typeof value === 'object' && typeof value.text === 'string' ? value.text : '');

const addressOf = href => {
    try {
        return new URL(href, location.href);
    } catch (e) {
        return null;
    }
};

// The id of a video address on the site's host, else "".
const videoIdOf = href => {
    const url = addressOf(href);
    if (!url || !OWN_HOST.test(url.hostname))
        return '';
    let match = /^\/reel\/(\d+)\/?$/.exec(url.pathname);
    if (match)
        return match[1];
    if (/^\/watch\/(live\/)?$/.test(url.pathname)) {
        const v = url.searchParams.get('v');
        return /^\d+$/.test(v || '') ? v : '';
    }
    match = /^\/[^/]+\/videos\/(?:[^/]+\/)?(\d+)\/?$/.exec(url.pathname);
    return match ? match[1] : '';
};


const fresh = () => ({kind: 'video', site: SITE, page: '', thumb: '', title: '', by: '', date: '', dur: 0, views: 0,
                      w: 0, h: 0, full: ''});

const put = (state, key, values) => state.map.set(key, filled(state.map.get(key), Object.assign(fresh(), values)));

const pageOf = object => {
    for (const candidate of [object.permalink_url, object.url]) {
        const url = typeof candidate === 'string' ? addressOf(candidate) : null;
        if (url && OWN_HOST.test(url.hostname) && /^\/(reel|watch)|^\/[^/]+\/videos/.test(url.pathname))
            return url.href;
    }
    return '';
};

// A search result or post hands what it says of its video down to the video inside it.
const contextOf = (object, outer) => {
    const meta = object.video_metadata_model;
    const owning = at(object, 'feedback', 'owning_profile');
    const message = at(object, 'message', 'text');
    if (!meta && !object.actors && !owning && !message && !object.creation_time)
        return outer;
    const context = Object.assign({}, outer);
    if (meta && typeof meta === 'object') {
        const line = String(meta.relative_time_string || '');
        const views = /([\d.,]+\s*[KMB]?)\s+(views|plays)/i.exec(line);
        if (views)
            context.views = countOf(views[1]);
        const when = line.split('·')[0].trim();
        if (when && !/views|plays/i.test(when))
            context.when = when;
        const owner = at(meta, 'video_owner_profile', 'name');
        if (owner)
            context.by = owner;
        const title = textOf(meta.title);
        if (title)
            context.title = title;
    }
    if (!context.by)
        context.by = at(object, 'actors', 0, 'name') || at(owning, 'name') || '';
    if (!context.title && typeof message === 'string')
        context.title = message;
    if (!context.time && object.creation_time)
        context.time = object.creation_time;
    return context;
};

const readVideo = (state, object, context) => {
    const id = String(object.videoId || object.id || '');
    if (!id)
        return;
    const durationMs = Number(object.playable_duration_in_ms);
    put(state, id, {
        page: pageOf(object),
        thumb: at(object, 'preferred_thumbnail', 'image', 'uri') || at(object, 'thumbnailImage', 'uri')
            || at(object, 'image', 'uri') || '',
        title: tidy(textOf(object.title) || object.name || context.title, 300),
        by: at(object, 'owner', 'name') || context.by || '',
        dur: durationMs ? Math.round(durationMs / 1000) : Number(object.length_in_second) || 0,
        views: Number(object.play_count) || Number(object.video_view_count) || context.views || 0,
        date: isoOf(object.publish_time) || isoOf(context.time) || context.when || '',
        full: at(object, 'videoDeliveryLegacyFields', 'browser_native_hd_url') || object.browser_native_hd_url
            || object.playable_url_quality_hd || at(object, 'videoDeliveryLegacyFields', 'browser_native_sd_url')
            || object.browser_native_sd_url || object.playable_url || '',
        w: Number(object.original_width) || Number(object.width) || 0,
        h: Number(object.original_height) || Number(object.height) || 0,
    });
};

// The length and the view text a card shows.
const shownOn = card => {
    const texts = innerTexts(card);
    const length = texts.find(text => CLOCK.test(text)) || '';
    const viewText = texts.find(text => VIEWS.test(text)) || '';
    return {texts, length, viewText};
};

const viewsOf = viewText => {
    const match = VIEWS.exec(viewText);
    return match ? countOf(match[0]) : 0;
};

const largest = element => Array.from(element.querySelectorAll('img'))
    .reduce((best, img) => !best || (img.naturalWidth || img.width) > (best.naturalWidth || best.width) ? img : best, null);

const readVideoCards = state => {
    for (const link of document.querySelectorAll(VIDEO_LINKS)) {
        const id = videoIdOf(link.href);
        if (!id)
            continue;
        const picture = largest(link);
        if (!picture && !state.map.has(id))
            continue;
        let card = link;
        for (let level = 0; level < 8 && !card.matches('[role="article"]') && card.parentElement; ++level) {
            const ids = new Set(Array.from(card.parentElement.querySelectorAll('a[href]')).map(a => videoIdOf(a.href)).filter(Boolean));
            if (ids.size > 1)
                break;
            card = card.parentElement;
        }
        const {length, viewText} = shownOn(card);
        const poster = Array.from(card.querySelectorAll('a[href]')).find(a => !videoIdOf(a.href)
            && (a.textContent || '').trim().length > 1 && !ELSEWHERE.test(a.href));
        const reel = new URL(link.href).pathname.startsWith('/reel/');
        put(state, id, {
            page: HOST + (reel ? '/reel/' + id + '/' : '/watch/?v=' + id),
            thumb: picture ? picture.currentSrc || picture.src : '',
            title: ((picture && picture.alt) || link.getAttribute('aria-label') || '').trim(),
            by: poster ? poster.textContent.trim() : '',
            dur: length ? clockOf(length) : 0,
            views: viewsOf(viewText),
            date: viewText.split('·').map(part => part.trim()).find(part => part && !/views|plays/i.test(part)) || '',
        });
    }
};

// Where a large picture's link leads, in a shape that leaves out ids and tokens.
const shapeOf = img => {
    const link = img.closest('a[href]');
    if (!link)
        return img.closest('[role="link"], [role="button"]') ? 'role=link (no address)' : 'no link';
    const url = addressOf(link.href);
    if (!url)
        return 'no link';
    const path = url.pathname.replace(/\d{4,}/g, '#').replace(/\/\w{24,}/g, '/~');
    const names = Array.from(url.searchParams.keys()).slice(0, 3);
    return (url.hostname.replace(/^www\./, '') + path).slice(0, 48) + (url.search ? '?' + names.join('&') : '');
};

const readPictureCards = state => {
    for (const img of document.images) {
        const box = img.getBoundingClientRect();
        if (box.width < 100 || box.height < 56)
            continue;
        if (!state.counted.has(img)) {
            state.counted.add(img);
            const shape = shapeOf(img);
            state.shapes[shape] = (state.shapes[shape] || 0) + 1;
        }
        const link = img.closest('a[href]');
        if (!link || videoIdOf(link.href) || ELSEWHERE.test(link.href))
            continue;
        const url = addressOf(link.href);
        if (!url || !(OWN_HOST.test(url.hostname) || SHORT_HOST.test(url.hostname)))
            continue;
        let card = link;
        for (let level = 0; level < 8 && card.parentElement
             && card.parentElement.querySelectorAll('img').length <= 3; ++level)
            card = card.parentElement;
        const {texts, length, viewText} = shownOn(card);
        // Without a length it is a picture post.
        if (!length)
            continue;
        const text = texts.filter(t => t.length > 12 && t !== length && t !== viewText)
            .reduce((best, t) => t.length > best.length ? t : best, '');
        const address = url.href;
        put(state, address.split('?')[0], {
            page: address.split('&__')[0],
            thumb: img.currentSrc || img.src,
            title: tidy(img.alt || text, 300),
            dur: clockOf(length),
            views: viewsOf(viewText),
        });
    }
};

return await socialFrame({
    members: () => ({types: {}, blobs: 0, answers: 0, shapes: {}, counted: new WeakSet(), diag: {}}),
    answers: /\/api\/graphql|graphqlbatch/,
    counted: state => { state.answers += 1; },
    marker: text => /"Video"|playable_url|browser_native|playable_duration/.test(text),
    lines: true,
    depth: 90,
    visit: (state, object, outer) => {
        const context = contextOf(object, outer);
        const type = typeof object.__typename === 'string' ? object.__typename : '';
        if (/video|reel/i.test(type))
            state.types[type] = (state.types[type] || 0) + 1;
        if (type === 'Video' && (object.videoId || object.id))
            readVideo(state, object, context);
        return context;
    },
    pageData: (state, text, readText) => {
        if (text.includes('"Video"') && /serpResponse|playable_duration|browser_native/.test(text)) {
            state.blobs += 1;
            readText(text);
        }
    },
    cards: state => {
        readVideoCards(state);
        readPictureCards(state);
    },
    after: state => {
        const thumbs = {};
        for (const [shape, count] of Object.entries(state.shapes).sort((a, b) => b[1] - a[1]).slice(0, 8))
            thumbs[shape] = count;
        state.diag = {
            path: location.pathname,
            found: state.map.size,
            data: state.blobs,
            answers: state.answers,
            types: state.types,
            thumbs,
            cards: document.querySelectorAll('[role="article"]').length,
            height: document.documentElement.scrollHeight,
        };
    },
    row: (key, row) => row.page ? row : Object.assign({}, row, {page: HOST + '/watch/?v=' + key}),
});
