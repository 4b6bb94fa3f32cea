// One run of Vimeo's search: the visitor token the site hands its own pages, then pages FIRST to
// FIRST + COUNT - 1 of the site's search service asked at once. Answers their rows and whether
// the results have ended. The token is read afresh every run and never kept.
const FIRST = __FIRST__;
const COUNT = __COUNT__;
const PER = 50;
const HOME = 'https://vimeo.com';
const SITE = 'vimeo.com';
const FIELDS = 'clip.name,clip.link,clip.uri,clip.pictures.sizes,clip.user.name,clip.duration,clip.stats.plays,'
    + 'clip.created_time,clip.release_time,clip.width,clip.height';
const ABANDON_MS = 25000;

const pageToken = () => {
    try {
        const jwt = JSON.parse(document.getElementById('__NEXT_DATA__').textContent).props.pageProps.viewerBootstrap.jwt;
        return typeof jwt === 'string' ? jwt : '';
    } catch (e) {
        return '';
    }
};
let token = pageToken();
if (!token) {
    try {
        const viewer = await fetch(location.origin + '/_next/viewer', { credentials: 'include' });
        const json = await viewer.json();
        token = json && typeof json.jwt === 'string' ? json.jwt : '';
    } catch (e) {
    }
}
if (!token)
    throw new Error('Vimeo gave no visitor token');

const ask = async n => {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), ABANDON_MS);
    try {
        const answer = await fetch(location.origin + '/api/v3/search?filter_type=clip&query=' + encodeURIComponent(Q)
            + '&page=' + n + '&per_page=' + PER + '&facets=type&precision=0&fuzzy=false&fields=' + FIELDS, {
            credentials: 'include',
            signal: controller.signal,
            headers: { 'Authorization': 'jwt ' + token, 'Accept': 'application/vnd.vimeo.*+json;version=3.4.2' },
        });
        if (!answer.ok)
            return { failed: String(answer.status) };
        let json = {};
        try {
            json = (await answer.json()) || {};
        } catch (e) {
        }
        return { json };
    } catch (e) {
        return { failed: 'no answer' };
    } finally {
        clearTimeout(timer);
    }
};

const pages = await Promise.all(Array.from({ length: COUNT }, (_, i) => ask(FIRST + i)));
if (FIRST === 1 && pages[0].failed)
    throw new Error('Vimeo answered ' + pages[0].failed);
const end = pages.some(page => page.failed || !Array.isArray(page.json.data) || !page.json.data.length
    || !(page.json.paging && page.json.paging.next));

const hits = [];
const seen = new Set();
for (const page of pages) {
    for (const entry of page.failed || !Array.isArray(page.json.data) ? [] : page.json.data) {
        const clip = (entry && entry.clip) || entry || {};
        const address = clip.link || (clip.uri ? HOME + String(clip.uri).replace('/videos/', '/') : '');
        if (!address || seen.has(address))
            continue;
        seen.add(address);
        const sizes = clip.pictures && Array.isArray(clip.pictures.sizes) ? clip.pictures.sizes : [];
        const widest = sizes.reduce((top, size) => !top || (size.width || 0) > (top.width || 0) ? size : top, null);
        hits.push({
            kind: 'video', page: address, thumb: (widest && widest.link) || '', title: clip.name || '', site: SITE,
            by: (clip.user && clip.user.name) || '', dur: clip.duration || 0, views: (clip.stats && clip.stats.plays) || 0,
            date: clip.release_time || clip.created_time || '', full: '', w: clip.width || 0, h: clip.height || 0,
        });
    }
}
return { hits, end };
