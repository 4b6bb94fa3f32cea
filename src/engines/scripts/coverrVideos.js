// Coverr videos: the page's own data first, then the feed its "Load more" reads, 36 a page.
const OWN_HOSTS = /(^|\.)coverr\.co$/;
const SITE = 'coverr.co';
const HOME = 'https://coverr.co';
const state = window.__mvCov || (window.__mvCov = { next: -1, pages: 1, sent: {} });
if (!(state.next < state.pages))
    return 'done';
let results = null;
if (state.next === -1) {
    results = object(embedded(document, 'ng-state')).search_coverr_videos;
    if (!results || !Array.isArray(results.hits)) {
        results = null;
        state.next = 0;
    }
}
if (!results) {
    const answer = await fetch(HOME + '/papi/videos?lang=en&page=' + state.next + '&pageSize=36&camelCase=true&sort=relevance&query='
        + encodeURIComponent(Q) + '&filter=&extends=translatedSlugs,variant,keywords,facets&searchMode=ai&userId=guest',
        { credentials: 'include', headers: { Accept: 'application/json' } });
    if (!answer.ok) {
        if (state.next === 0)
            throw new Error('Coverr answered ' + answer.status);
        state.pages = 0;
        return 'done';
    }
    results = object(await answer.json());
}
const hits = Array.isArray(results.hits) ? results.hits : [];
state.next += 1;
const pages = [results.nbPages, results.pages].find(value => typeof value === 'number' && value !== 0);
state.pages = pages !== undefined ? pages : Math.max(0, hits.length >= 36 ? state.next + 1 : state.next);
const author = hit => {
    const who = hit.contributor || hit.createdBy;
    if (typeof who === 'string')
        return who;
    const person = object(who);
    return text(person.name || person.username) || names(person.firstName, person.lastName);
};
const rows = [];
for (const hit of hits) {
    // The page's adverts have neither files nor a name.
    if (!hit || !hit.urls || !hit.slug)
        continue;
    const id = text(hit.id) || text(hit.slug);
    if (state.sent[id])
        continue;
    state.sent[id] = true;
    const urls = object(hit.urls);
    rows.push({
        kind: 'video', site: SITE, page: HOME + '/videos/' + hit.slug, thumb: text(hit.poster || hit.thumbnail),
        title: text(hit.title || hit.description), by: author(hit), dur: Math.round(parseFloat(hit.duration)) || 0,
        views: number(hit.views), date: text(hit.publishedAt || hit.createdAt), full: text(urls.mp4 || urls.mp4Preview),
        w: number(hit.maxWidth), h: number(hit.maxHeight),
    });
}
return rows;
