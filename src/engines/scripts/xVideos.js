// X's search page: the videos of the site's own search answers caught while the page
// scrolls, of the post data the page's view layer keeps for each card on screen (the first
// results arrive before the hooks exist), and of the bare card when it has no such data.
const HOST = 'https://x.com';
const SITE = 'x.com';
const SHORT_LINKS = /https?:\/\/t\.co\/\w+/g;
const OWN_POST = /^https?:\/\/(?:(?:www|mobile)\.)?(?:x|twitter)\.com(?=\/)/i;
const VIDEO_FILE = /^https:\/\/video\.twimg\.com\/[^?#]*\.mp4(?:[?#]|$)/i;
const PLAYERS = '[data-testid="videoPlayer"], [data-testid="videoComponent"], video';

const tidyPost = text => tidy(String(text || '').replace(SHORT_LINKS, ''), 300);
const dateOf = text => {
    if (!text)
        return '';
    const time = Date.parse(text);
    return isNaN(time) ? String(text) : new Date(time).toISOString();
};

// A post's body is also met again on its own further down the walk; read once from its post,
// where the author and the views are, it isn't read again bare.
const readBodies = new WeakSet();

const pageOf = (media, id, handle) => {
    const expanded = String(media.expanded_url || '');
    if (/\/status\/\d/.test(expanded) && OWN_POST.test(expanded))
        return expanded.replace(OWN_POST, HOST);
    if (id)
        return HOST + '/' + (handle || 'i/web') + '/status/' + id;
    return '';
};

const readPost = (state, object) => {
    if (readBodies.has(object))
        return;
    let post = object;
    if (post.tweet && !post.legacy && !post.extended_entities)
        post = post.tweet;
    let body;
    if (at(post, 'legacy', 'extended_entities'))
        body = post.legacy;
    else if (post.extended_entities && (post.id_str || post.rest_id))
        body = post;
    else
        return;
    if (body !== post)
        readBodies.add(body);
    const id = String(post.rest_id || body.id_str || post.id_str || '');
    let author = at(post, 'core', 'user_results', 'result') || post.user || null;
    if (author && author.result)
        author = author.result;
    const handle = at(author, 'core', 'screen_name') || at(author, 'legacy', 'screen_name') || at(author, 'screen_name') || '';
    const name = at(author, 'core', 'name') || at(author, 'legacy', 'name') || at(author, 'name') || '';
    const by = name && handle ? name + ' @' + handle : (handle ? '@' + handle : name);
    const views = Number(at(post, 'views', 'count') || at(post, 'ext_views', 'count')) || 0;
    const title = tidyPost(at(post, 'note_tweet', 'note_tweet_results', 'result', 'text'))
        || tidyPost(body.full_text) || tidyPost(body.text);
    const media = at(body, 'extended_entities', 'media');
    if (!Array.isArray(media))
        return;
    media.forEach((item, index) => {
        if (!item || (item.type !== 'video' && item.type !== 'animated_gif'))
            return;
        let file = null;
        for (const variant of at(item, 'video_info', 'variants') || []) {
            if (!variant || !String(variant.content_type || '').includes('mp4'))
                continue;
            if (!file || (Number(variant.bitrate) || 0) > (Number(file.bitrate) || 0))
                file = variant;
        }
        const full = file && file.url ? String(file.url) : '';
        let w = Number(at(item, 'original_info', 'width')) || 0;
        let h = Number(at(item, 'original_info', 'height')) || 0;
        if (!w || !h) {
            const size = /\/(\d{2,5})x(\d{2,5})\//.exec(full);
            w = size ? Number(size[1]) : 0;
            h = size ? Number(size[2]) : 0;
        }
        state.map.delete('dom:' + id);
        const key = item.media_key || item.id_str || id + '/' + index;
        state.map.set(key, {
            kind: 'video',
            site: SITE,
            page: pageOf(item, id, handle),
            thumb: item.media_url_https || item.media_url || '',
            title,
            by,
            dur: Math.round((Number(at(item, 'video_info', 'duration_millis')) || 0) / 1000),
            views,
            date: dateOf(body.created_at),
            full,
            nsfw: !!body.possibly_sensitive,
            w,
            h,
        });
    });
};

// The post the page's view layer holds for a card, found up its tree of owners.
const postOf = card => {
    const name = Object.keys(card).find(key => key.startsWith('__reactFiber$') || key.startsWith('__reactInternalInstance$'));
    let node = name ? card[name] : null;
    for (let level = 0; node && level < 40; ++level, node = node.return) {
        const props = node.memoizedProps;
        if (!props || typeof props !== 'object')
            continue;
        for (const candidate of [props.tweet, props.post, props.status, at(props, 'item', 'tweet'), at(props, 'data', 'tweet')]) {
            if (candidate && typeof candidate === 'object'
                && (candidate.extended_entities || at(candidate, 'legacy', 'extended_entities')))
                return candidate;
        }
    }
    return null;
};

// A card known only by what it shows.
const readBareCard = (state, card, player) => {
    const link = Array.from(card.querySelectorAll('a[href*="/status/"]')).find(a => a.querySelector('time'));
    if (!link)
        return;
    const page = new URL(link.getAttribute('href'), location.href).href.replace(/\/(analytics|photo|video)\/.*$/, '');
    const id = (/\/status\/(\d+)/.exec(page) || [])[1];
    if (!id)
        return;
    const own = new RegExp('/status/' + id + '(?!\\d)');
    for (const [key, row] of state.map) {
        if (!key.startsWith('dom:') && own.test(row.page))
            return;
    }
    const video = card.querySelector('video');
    const picture = card.querySelector('[data-testid="videoPlayer"] img, [data-testid="videoComponent"] img, [data-testid="tweetPhoto"] img');
    const thumb = (video && video.poster) || (picture && picture.src) || '';
    if (!thumb)
        return;
    const texts = innerTexts(player);
    const length = texts.find(text => /^(\d+:)?\d{1,2}:\d{2}$/.test(text));
    const analytics = card.querySelector('a[href$="/analytics"]');
    const viewText = (analytics && (analytics.getAttribute('aria-label') || analytics.textContent))
        || texts.find(text => /views?$/i.test(text)) || '';
    let handle = '';
    let name = '';
    const names = card.querySelector('[data-testid="User-Name"]');
    if (names) {
        const span = Array.from(names.querySelectorAll('span')).find(node => /^@\w+$/.test((node.textContent || '').trim()));
        handle = span ? span.textContent.trim() : '';
        const first = names.querySelector('a span');
        name = first ? (first.textContent || '').trim() : '';
    }
    const by = handle && name && handle !== name ? name + ' ' + handle : (name || handle);
    const text = card.querySelector('[data-testid="tweetText"]');
    const time = link.querySelector('time');
    const source = video ? (video.currentSrc || video.src || '') : '';
    state.map.set('dom:' + id, {
        kind: 'video',
        site: SITE,
        page,
        thumb,
        title: tidyPost(text ? text.textContent : ''),
        by,
        dur: length ? clockOf(length) : 0,
        views: countOf(viewText),
        date: time.getAttribute('datetime') || (time.textContent || '').trim(),
        full: VIDEO_FILE.test(source) ? source : '',
        w: 0,
        h: 0,
    });
};

return await socialFrame({
    answers: /\/graphql\/[^/?]+\/(SearchTimeline|TweetDetail)|\/2\/search\/adaptive/,
    marker: text => text.includes('video_info'),
    json: true,
    depth: 70,
    visit: (state, object, context) => {
        if (at(object, 'legacy', 'extended_entities') || (object.extended_entities && object.id_str))
            readPost(state, object);
        return context;
    },
    cards: state => {
        for (const card of document.querySelectorAll('article[data-testid="tweet"]')) {
            const player = card.querySelector(PLAYERS);
            if (!player)
                continue;
            const post = postOf(card);
            if (!post) {
                readBareCard(state, card, player);
                continue;
            }
            readPost(state, post);
            const quotedResult = post.quoted_status_result;
            const quoted = quotedResult && typeof quotedResult === 'object'
                ? (quotedResult.result || quotedResult) : post.quoted_status;
            if (quoted && typeof quoted === 'object')
                readPost(state, quoted);
        }
    },
});
