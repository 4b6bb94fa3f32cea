// One batch of Flickr's photo search: the call the site's own search page makes to its API,
// repeated from inside the page with our sort, page numbers and page size, so the page's own
// key and the user's cookies apply. The pages of the batch are asked at once. Answers
// {hits, total}; when a page after the batch's first fails, the pages before it are answered
// with "stop", so what was found is kept and no further batch is asked.
const SORT = __SORT__;
const PER = __PER__;
const PAGES = __PAGES__;
const API = 'https://api.flickr.com';
const SITE = 'https://www.flickr.com';
const DOMAIN = 'flickr.com';
const EXTRAS = 'owner_name,path_alias,o_dims,media,url_q,url_n,url_m,url_z,url_c,url_l,url_h,url_k,url_3k,url_4k,url_f,url_5k,url_6k,url_o';

const config = (window.YUI_config && window.YUI_config.flickr) || {};
const isSearchCall = name => {
    try {
        const address = new URL(name);
        return address.protocol === 'https:' && address.origin === API
            && address.pathname.replace(/\/$/, '') === '/services/rest'
            && address.searchParams.get('method') === 'flickr.photos.search' && address.searchParams.has('text');
    } catch (e) {
        return false;
    }
};
const ownCall = performance.getEntriesByType('resource').map(entry => entry.name).find(isSearchCall) || '';

const call = n => {
    let address;
    if (ownCall) {
        address = new URL(ownCall);
    } else {
        address = new URL(API + '/services/rest?sort=relevance&parse_tags=1&lang=en-US&viewerNSID='
            + '&method=flickr.photos.search&format=json&hermes=1&hermesClient=1&nojsoncallback=1');
        address.searchParams.set('api_key', (config.api && config.api.site_key) || '');
        address.searchParams.set('csrf', (config.csrf && config.csrf.token) || '');
    }
    if (!address.searchParams.get('api_key'))
        throw new Error('Flickr gave no search key');
    address.searchParams.set('text', Q);
    address.searchParams.set('sort', SORT);
    address.searchParams.set('page', String(n));
    address.searchParams.set('per_page', String(PER));
    address.searchParams.delete('reqId');
    address.searchParams.set('extras', EXTRAS);
    return address.href;
};
const ask = async n => {
    const answer = await fetch(call(n), { credentials: 'include' });
    if (!answer.ok)
        throw new Error('Flickr answered ' + answer.status);
    const json = await answer.json();
    if (!json || json.stat !== 'ok')
        throw new Error('Flickr: ' + ((json && (json.message || json.stat)) || ''));
    return json.photos || {};
};

// Throws before anything is asked when there is no key at all.
call(PAGES[0]);
const settled = await Promise.allSettled(PAGES.map(ask));
if (settled[0].status === 'rejected')
    throw settled[0].reason;
const failed = settled.findIndex(page => page.status === 'rejected');
const pages = (failed < 0 ? settled : settled.slice(0, failed)).map(page => page.value);

const total = pages.reduce((top, page) => Math.max(top, Number(page.total) || 0), 0);
const hits = [];
for (const page of pages) {
    for (const photo of Array.isArray(page.photo) ? page.photo : []) {
        if (!photo || (photo.media && photo.media !== 'photo'))
            continue;
        let full = { url: '', w: 0, h: 0 };
        for (const key of Object.keys(photo)) {
            if (!key.startsWith('url_'))
                continue;
            const suffix = key.slice(4);
            const w = Number(photo['width_' + suffix]) || 0;
            const h = Number(photo['height_' + suffix]) || 0;
            if (w * h > full.w * full.h || (w * h === full.w * full.h && suffix === 'o'))
                full = { url: photo[key] || '', w, h };
        }
        const thumb = photo.url_n || photo.url_m || photo.url_z || photo.url_q || full.url;
        if (!thumb)
            continue;
        hits.push({
            page: SITE + '/photos/' + (photo.pathalias || photo.owner || '') + '/' + (photo.id || '') + '/',
            full: full.url, thumb, w: full.w, h: full.h,
            title: photo.title || '', by: photo.ownername || '', site: DOMAIN,
        });
    }
}
return failed < 0 ? { hits, total } : { hits, total, stop: true };
