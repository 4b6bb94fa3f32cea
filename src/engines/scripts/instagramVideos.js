// Instagram's keyword, topic and hashtag pages: the reels and video posts of the data the
// page carries, of the site's own answers caught while the page moves down, and of the cards
// on screen, whose values only fill what the data left empty.
const HOST = 'https://www.instagram.com';
const SITE = 'instagram.com';
const LINKS = 'a[href*="/reel/"], a[href*="/p/"]';
const VIDEO_ICONS = 'svg[aria-label="Clip"], svg[aria-label="Reel"], svg[aria-label="Video"], [aria-label="Video player"]';
const VIEW_ICONS = 'svg[aria-label="views"], svg[aria-label="Views"]';

const numberOf = value => {
    if (typeof value === 'number')
        return isFinite(value) ? value : 0;
    if (typeof value === 'string') {
        const number = parseFloat(value.replace(/,/g, ''));
        return isFinite(number) ? number : 0;
    }
    return 0;
};

const widest = list => (Array.isArray(list) ? list : [])
    .reduce((best, item) => item && (!best || numberOf(item.width) > numberOf(best.width)) ? item : best, null);

// A new value wins; an empty one keeps what was there.
const merged = (old, row) => {
    const out = Object.assign({}, old || {});
    for (const [name, value] of Object.entries(row)) {
        if (value || !(name in out))
            out[name] = value;
    }
    return out;
};

const readMedia = (state, media, parentKey) => {
    const key = media.code || media.shortcode || parentKey;
    if (!key)
        return;
    const versions = Array.isArray(media.video_versions) ? media.video_versions : [];
    const video = versions.length > 0 || media.video_url || media.media_type === 2 || media.is_video === true
        || media.product_type === 'clips' || String(media.__typename || '').includes('Video');
    if (!video)
        return;
    const file = widest(versions);
    const picture = widest(at(media, 'image_versions2', 'candidates'));
    const thumb = (picture && picture.url) || media.display_uri || media.display_url || media.thumbnail_src
        || media.thumbnail_url || '';
    const kind = media.product_type === 'feed' || media.product_type === 'igtv' ? '/p/' : '/reel/';
    // A child of a post of several is shown by the post's page at the child's place.
    const child = key.indexOf('/?img_index=');
    const page = HOST + kind + (child >= 0 ? key : key + '/');
    const views = [media.play_count, media.ig_play_count, media.view_count, media.video_view_count, media.video_play_count]
        .map(numberOf).find(value => value > 0) || 0;
    const row = merged(state.map.get(key), {
        kind: 'video',
        page,
        site: SITE,
        thumb: String(thumb || ''),
        title: tidy(at(media, 'caption', 'text') || at(media, 'edge_media_to_caption', 'edges', 0, 'node', 'text')
            || media.accessibility_caption, 300),
        by: at(media, 'user', 'username') || at(media, 'owner', 'username') || '',
        dur: numberOf(media.video_duration),
        views,
        date: isoOf(media.taken_at) || isoOf(media.taken_at_timestamp),
        full: (file && file.url) || media.video_url || '',
        w: numberOf(media.original_width) || numberOf(file && file.width) || numberOf(at(media, 'dimensions', 'width')),
        h: numberOf(media.original_height) || numberOf(file && file.height) || numberOf(at(media, 'dimensions', 'height')),
    });
    if (row.thumb || row.full)
        state.map.set(key, row);
};

const readCards = state => {
    for (const link of document.querySelectorAll(LINKS)) {
        const match = /\/(reel|p)\/([\w-]+)/.exec(link.getAttribute('href') || '');
        if (!match)
            continue;
        let card = link;
        for (let level = 0; level < 4 && card.parentElement
             && card.parentElement.querySelectorAll(LINKS).length <= 1; ++level)
            card = card.parentElement;
        const video = link.querySelector('video') || card.querySelector('video');
        if (match[1] !== 'reel' && !video && !link.querySelector(VIDEO_ICONS))
            continue;
        const picture = Array.from(link.querySelectorAll('img'))
            .reduce((best, img) => !best || img.naturalWidth > best.naturalWidth ? img : best, null);
        const poster = Array.from(card.querySelectorAll('a[href^="/"]'))
            .find(a => !/^\/(reel|p|explore|popular)\//.test(a.getAttribute('href')));
        const icon = card.querySelector(VIEW_ICONS);
        const around = icon ? (icon.closest('div') || (icon.parentElement && icon.parentElement.parentElement)) : null;
        const source = video ? (video.currentSrc || video.src || '') : '';
        state.map.set(match[2], filled(state.map.get(match[2]), {
            kind: 'video',
            site: SITE,
            page: HOST + '/' + match[1] + '/' + match[2] + '/',
            thumb: (picture && (picture.currentSrc || picture.src)) || (video && video.poster) || '',
            title: picture ? (picture.alt || '') : '',
            by: poster ? (poster.textContent || '').trim() : '',
            dur: video && isFinite(video.duration) ? Math.round(video.duration) : 0,
            views: around ? countOf(around.textContent) : 0,
            date: '',
            full: /^https?:\/\//i.test(source) ? source : '',
            w: video ? video.videoWidth || 0 : 0,
            h: video ? video.videoHeight || 0 : 0,
        }));
    }
};

return await socialFrame({
    answers: /graphql|\/api\/v1\//,
    marker: text => /video_versions|video_url|play_count|"code"/.test(text),
    lines: true,
    depth: 60,
    visit: (state, object, context) => {
        const code = object.code || object.shortcode;
        if (code && (object.video_versions || object.video_url || object.media_type !== undefined
                     || object.is_video !== undefined || object.__typename)) {
            readMedia(state, object, '');
            for (const child of Array.isArray(object.carousel_media) ? object.carousel_media : []) {
                if (child && (child.video_versions || child.media_type === 2))
                    readMedia(state, Object.assign({}, child, {code: ''}), code + '/?img_index=' + child.carousel_index);
            }
        }
        return context;
    },
    pageData: (state, text, readText) => {
        if (/video_versions|video_url|XIGPolarisVideoMedia|"media_type":\s*2(?!\d)/.test(text))
            readText(text);
    },
    cards: readCards,
});
