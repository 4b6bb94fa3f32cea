// Rutube's video search through the site's own service, from its origin. One search gives at
// most a hundred results; its length filters each give another list.
const PASS_COUNT = PAGES;
const SITE = 'rutube.ru';
const rows = [];
const seen = new Set();
const filters = ['', '&duration=short', '&duration=medium'].slice(0, PASS_COUNT);
for (let pass = 0; pass < filters.length; pass++) {
    const answer = await fetch(location.origin + '/api/search/video/?query=' + encodeURIComponent(Q) + filters[pass],
        { headers: { 'Accept': 'application/json' } });
    if (!answer.ok) {
        if (pass === 0)
            throw new Error('Rutube answered ' + answer.status);
        break;
    }
    const json = await answer.json();
    for (const entry of Array.isArray(json && json.results) ? json.results : []) {
        if (!entry || !entry.id || seen.has(entry.id) || entry.is_audio || entry.is_deleted || entry.is_hidden)
            continue;
        seen.add(entry.id);
        rows.push({
            kind: 'video', page: entry.video_url || location.origin + '/video/' + entry.id + '/', thumb: entry.thumbnail_url || '',
            title: entry.title || '', site: SITE, by: (entry.author && entry.author.name) || entry.feed_name || '',
            dur: entry.duration || 0, views: entry.hits || 0, date: entry.publication_ts || entry.created_ts || '',
            full: '', w: 0, h: 0,
        });
    }
}
return rows;
