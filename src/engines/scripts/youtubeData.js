// How YouTube's data reads as video rows, shared by the page reader and the search rounds.
// ytData(seen, rows, onToken) gives the readers of the site's renderers and a walk over any
// piece of its data: each video whose id isn't in `seen` yet goes into `seen` and, as a row,
// onto `rows`; a next-results token the walk meets goes to `onToken` (when given).
const ytData = (seen, rows, onToken) => {
    const SITE = 'youtube.com';
    const WATCH = 'https://www.youtube.com';
    const THUMBS = 'https://i.ytimg.com';
    // Bounds the walk: YouTube's data is deep, but never this deep where videos are.
    const DEPTH = 60;
    // Advertisements and suggestion cards, with everything under them.
    const SKIPPED = new Set(['adSlotRenderer', 'searchPyvRenderer', 'promotedVideoRenderer',
        'promotedSparklesWebRenderer', 'inFeedAdLayoutRenderer', 'horizontalCardListRenderer',
        'searchRefinementCardRenderer']);
    const POSTER = /^https:\/\/(i\d?\.ytimg\.com|img\.youtube\.com)\/(vi|vi_webp)\/[^/?#]+\/(hq720|oar2|oardefault|maxresdefault|sddefault|hqdefault|mqdefault)\.(jpg|webp)\?/;

    const isObject = value => value !== null && typeof value === 'object';
    const at = (value, ...path) => {
        for (const key of path) {
            if (!isObject(value))
                return undefined;
            value = value[key];
        }
        return value;
    };

    const text = value => {
        if (value === undefined || value === null)
            return '';
        if (typeof value === 'string')
            return value;
        if (!isObject(value))
            return '';
        if (typeof value.simpleText === 'string' && value.simpleText)
            return value.simpleText;
        if (typeof value.content === 'string' && value.content)
            return value.content;
        if (Array.isArray(value.runs))
            return value.runs.map(run => (isObject(run) && typeof run.text === 'string') ? run.text : '').join('');
        return '';
    };

    const seconds = duration => {
        const found = /(?:^|\s)(?:(\d+):(\d{2}):(\d{2})|(\d+):(\d{2}))(?=\s|$)/.exec(duration || '');
        if (!found)
            return 0;
        if (found[1] !== undefined)
            return Number(found[1]) * 3600 + Number(found[2]) * 60 + Number(found[3]);
        return Number(found[4]) * 60 + Number(found[5]);
    };

    const viewCount = views => {
        const found = /(\d[\d,.]*)\s*([kmb])?/i.exec(views || '');
        if (!found)
            return 0;
        if (found[2]) {
            const factor = {k: 1e3, m: 1e6, b: 1e9}[found[2].toLowerCase()];
            const number = parseFloat(found[1].replace(/,/g, ''));
            return Number.isFinite(number) ? Math.round(number * factor) : 0;
        }
        const number = Number(found[1].replace(/[,.]/g, ''));
        return Number.isFinite(number) ? Math.round(number) : 0;
    };

    const largest = list => {
        let best = null;
        let area = -1;
        for (const entry of Array.isArray(list) ? list : []) {
            if (!isObject(entry) || typeof entry.url !== 'string' || !entry.url)
                continue;
            const size = (Number(entry.width) || 0) * (Number(entry.height) || 0);
            if (size >= area) {
                best = entry.url;
                area = size;
            }
        }
        if (!best)
            return '';
        if (best.startsWith('//'))
            best = 'https:' + best;
        // A standard poster's query only resizes or signs it; the plain poster is the same picture.
        if (POSTER.test(best))
            best = best.slice(0, best.indexOf('?'));
        return best;
    };

    const add = (id, isShort, title, by, duration, views, date, thumb) => {
        if (typeof id !== 'string' || !id || seen.has(id))
            return;
        seen.add(id);
        const waiting = /waiting/i.test(views);
        const live = /watching|waiting/i.test(views) || /^\s*(live|upcoming)\s*$/i.test(duration);
        const code = encodeURIComponent(id);
        rows.push({
            kind: 'video',
            page: isShort ? WATCH + '/shorts/' + code : WATCH + '/watch?v=' + code,
            thumb: thumb || THUMBS + '/vi/' + code + '/hqdefault.jpg',
            title,
            site: SITE,
            by,
            dur: seconds(duration),
            views: live ? 0 : viewCount(views),
            date: live ? (waiting ? 'upcoming' : 'live') : date,
            full: '',
            w: 0,
            h: 0,
        });
    };

    const videoRenderer = r => {
        const endpoint = at(r, 'navigationEndpoint');
        const address = at(endpoint, 'commandMetadata', 'webCommandMetadata', 'url');
        const isShort = (typeof address === 'string' && address.startsWith('/shorts/'))
            || isObject(at(endpoint, 'reelWatchEndpoint'));
        let duration = text(at(r, 'lengthText'));
        if (!duration) {
            const overlays = at(r, 'thumbnailOverlays');
            const time = (Array.isArray(overlays) ? overlays : [])
                .map(overlay => at(overlay, 'thumbnailOverlayTimeStatusRenderer'))
                .find(isObject);
            if (time)
                duration = text(time.text) || (typeof time.style === 'string' ? time.style : '');
        }
        add(at(r, 'videoId'), isShort, text(at(r, 'title')),
            text(at(r, 'ownerText')) || text(at(r, 'longBylineText')) || text(at(r, 'shortBylineText')),
            duration, text(at(r, 'viewCountText')) || text(at(r, 'shortViewCountText')),
            text(at(r, 'publishedTimeText')), largest(at(r, 'thumbnail', 'thumbnails')));
    };

    const reelItemRenderer = r => {
        add(at(r, 'videoId'), true, text(at(r, 'headline')), '', '', text(at(r, 'viewCountText')),
            text(at(r, 'publishedTimeText')), largest(at(r, 'thumbnail', 'thumbnails')));
    };

    const shortsLockupViewModel = r => {
        let id = at(r, 'onTap', 'innertubeCommand', 'reelWatchEndpoint', 'videoId');
        if (typeof id !== 'string' || !id) {
            const entity = at(r, 'entityId');
            id = typeof entity === 'string' ? entity.replace(/^shorts-shelf-item-/, '') : '';
        }
        let title = text(at(r, 'overlayMetadata', 'primaryText'));
        if (!title)
            title = text(at(r, 'accessibilityText')).split(',')[0];
        const thumb = largest(at(r, 'thumbnail', 'sources'))
            || largest(at(r, 'thumbnailViewModel', 'thumbnailViewModel', 'image', 'sources'));
        add(id, true, title, '', '', text(at(r, 'overlayMetadata', 'secondaryText')), '', thumb);
    };

    // The first badge under the picture that reads as a running time or says LIVE.
    const badge = (node, depth) => {
        if (!isObject(node) || depth > DEPTH)
            return '';
        for (const key of Object.keys(node)) {
            const value = node[key];
            if (!isObject(value))
                continue;
            if (key === 'thumbnailBadgeViewModel') {
                const said = text(value.text);
                if (/\d:\d\d/.test(said) || /^\s*live\s*$/i.test(said))
                    return said;
                continue;
            }
            const found = badge(value, depth + 1);
            if (found)
                return found;
        }
        return '';
    };

    const isVideoLockup = r => /VIDEO|SHORT/.test(String(at(r, 'contentType') || ''));

    const lockupViewModel = r => {
        if (!isVideoLockup(r))
            return;
        const type = String(at(r, 'contentType') || '');
        const meta = at(r, 'metadata', 'lockupMetadataViewModel');
        const rowList = at(meta, 'metadata', 'contentMetadataViewModel', 'metadataRows');
        const parts = (Array.isArray(rowList) ? rowList : []).map(row => {
            const list = at(row, 'metadataParts');
            return (Array.isArray(list) ? list : []).map(part => text(isObject(part) && 'text' in part ? part.text : part));
        });
        const all = parts.flat();
        const by = (parts[0] && parts[0][0]) || '';
        const views = all.find(part => /view|watching|waiting/i.test(part)) || '';
        const date = all.find(part => /ago|streamed|premiere/i.test(part)) || '';
        add(at(r, 'contentId'), type.includes('SHORT'), text(at(meta, 'title')), by,
            badge(at(r, 'contentImage'), 0), views, date,
            largest(at(r, 'contentImage', 'thumbnailViewModel', 'image', 'sources')));
    };

    // The token of the next results page, when this piece names one of a search.
    const nextPage = r => {
        if (!onToken)
            return;
        const command = at(r, 'continuationEndpoint', 'continuationCommand');
        const token = at(command, 'token');
        const request = at(command, 'request');
        if (typeof token === 'string' && token && (request === undefined || String(request).includes('SEARCH')))
            onToken(token);
    };

    const walk = (node, depth) => {
        if (!isObject(node) || depth > DEPTH)
            return;
        if (Array.isArray(node)) {
            for (const item of node)
                walk(item, depth + 1);
            return;
        }
        for (const key of Object.keys(node)) {
            const value = node[key];
            if (!isObject(value) || SKIPPED.has(key))
                continue;
            if (key === 'continuationItemRenderer') {
                nextPage(value);
                continue;
            }
            if (key === 'videoRenderer')
                videoRenderer(value);
            else if (key === 'reelItemRenderer')
                reelItemRenderer(value);
            else if (key === 'shortsLockupViewModel')
                shortsLockupViewModel(value);
            else if (key === 'lockupViewModel')
                lockupViewModel(value);
            else
                walk(value, depth + 1);
        }
    };

    return {walk, videoRenderer, reelItemRenderer, shortsLockupViewModel, lockupViewModel};
};
