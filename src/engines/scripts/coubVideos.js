// Coub's loops through the site's own search service, from its origin: each with its video
// file and size.
const PAGE_LIMIT = __PAGES__;
const SITE = 'coub.com';
const rows = [];
const seen = new Set();
for (let n = 1; n <= PAGE_LIMIT; n++) {
    const answer = await fetch(location.origin + '/api/v2/search/coubs?q=' + encodeURIComponent(Q) + '&page=' + n + '&per_page=25',
        { headers: { 'Accept': 'application/json' } });
    if (!answer.ok) {
        if (n === 1)
            throw new Error('Coub answered ' + answer.status);
        break;
    }
    const json = await answer.json();
    const coubs = Array.isArray(json && json.coubs) ? json.coubs : [];
    for (const coub of coubs) {
        if (!coub || !coub.permalink || seen.has(coub.permalink))
            continue;
        seen.add(coub.permalink);
        const versions = (coub.file_versions && coub.file_versions.html5 && coub.file_versions.html5.video) || {};
        const file = (versions.higher && versions.higher.url) || (versions.high && versions.high.url)
            || (versions.med && versions.med.url) || '';
        const size = Array.isArray(coub.size) ? coub.size : (coub.dimensions && coub.dimensions.big) || [0, 0];
        const channel = coub.channel || {};
        rows.push({
            kind: 'video', page: location.origin + '/view/' + coub.permalink, thumb: coub.picture || coub.small_picture || '',
            title: coub.title || '', site: SITE, by: channel.title || channel.permalink || '',
            dur: Math.round(Number(coub.duration) || 0), views: coub.views_count || 0,
            date: coub.published_at || coub.created_at || '', full: file, w: Number(size[0]) || 0, h: Number(size[1]) || 0,
        });
    }
    if (!coubs.length || (json.total_pages && n >= json.total_pages))
        break;
}
return rows;
