// Reddit's JSON search of posts, up to PAGES pages of 100 asked on the page's own origin with the
// user's cookies. Answers the picture rows of the posts: one per gallery item, else the post's
// preview, else its link when that is a picture file. A later page that fails ends the paging
// with the rows gathered so far; only the first page's failure is the script's.
const PAGES = __PAGES__;
const SITE = 'https://www.reddit.com';
const DOMAIN = 'reddit.com';
const PICTURE = /\.(jpe?g|png|gif|webp)(\?|$)/i;

const at = (list, index) => (Array.isArray(list) && list.length ? list[Math.min(index, list.length - 1)] : null);
const rows = [];
let after = '';
for (let n = 0; n < PAGES; n++) {
    let json = null;
    try {
        const answer = await fetch(location.origin + '/search.json?q=' + encodeURIComponent(Q)
            + '&limit=100&sort=relevance&type=link&raw_json=1' + (after ? '&after=' + encodeURIComponent(after) : ''),
            { credentials: 'include' });
        if (!answer.ok)
            throw new Error('Reddit answered ' + answer.status);
        json = await answer.json();
    } catch (e) {
        if (n === 0)
            throw e;
        break;
    }
    const data = (json && json.data) || {};
    for (const child of Array.isArray(data.children) ? data.children : []) {
        const post = (child && child.data) || {};
        const base = {
            page: SITE + (post.permalink || ''),
            title: post.title || '',
            site: DOMAIN + '/r/' + (post.subreddit || ''),
            nsfw: !!post.over_18,
        };
        const link = typeof post.url === 'string' ? post.url : '';
        const picture = PICTURE.test(link);
        const gallery = post.media_metadata && typeof post.media_metadata === 'object' ? post.media_metadata : null;
        const images = post.preview && Array.isArray(post.preview.images) ? post.preview.images : [];
        if (gallery) {
            for (const item of Object.values(gallery)) {
                const source = (item && item.s) || {};
                const full = source.u || source.gif || '';
                if (!full)
                    continue;
                const preview = at(item.p, 2);
                rows.push(Object.assign({}, base, {
                    full, thumb: (preview && preview.u) || full, w: source.x || 0, h: source.y || 0,
                }));
            }
        } else if (images.length) {
            const image = images[0] || {};
            const source = image.source || {};
            const small = at(image.resolutions, 2);
            rows.push(Object.assign({}, base, {
                full: picture ? link : (source.url || ''),
                thumb: small ? (small.url || '') : (source.url || ''),
                w: source.width || 0, h: source.height || 0,
            }));
        } else if (picture) {
            const thumbnail = typeof post.thumbnail === 'string' && /^https?:\/\//i.test(post.thumbnail) ? post.thumbnail : link;
            rows.push(Object.assign({}, base, { full: link, thumb: thumbnail }));
        }
    }
    after = typeof data.after === 'string' ? data.after : '';
    if (!after)
        break;
}
return rows;
