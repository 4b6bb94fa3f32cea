// The federated PeerTube sites' videos through the SepiaSearch index, from its origin; each
// video's site is its own instance.
const PAGE_LIMIT = PAGES;
const PER = 100;
const poster = video => {
    const thumbnails = Array.isArray(video.thumbnails) ? video.thumbnails.filter(entry => entry && entry.fileUrl) : [];
    const widest = thumbnails.reduce((top, entry) => !top || (entry.width || 0) > (top.width || 0) ? entry : top, null);
    return (widest && widest.fileUrl) || video.previewUrl || video.thumbnailUrl || '';
};
const rows = [];
const seen = new Set();
for (let n = 0; n < PAGE_LIMIT; n++) {
    const answer = await fetch(location.origin + '/api/v1/search/videos?search=' + encodeURIComponent(Q) + '&count=' + PER
        + '&start=' + n * PER, { headers: { 'Accept': 'application/json' } });
    if (!answer.ok) {
        if (n === 0)
            throw new Error('SepiaSearch answered ' + answer.status);
        break;
    }
    const json = await answer.json();
    const data = Array.isArray(json && json.data) ? json.data : [];
    for (const video of data) {
        if (!video || !video.url || seen.has(video.url))
            continue;
        seen.add(video.url);
        let site = '';
        try {
            site = new URL(video.url).hostname.replace(/^www\./, '');
        } catch (e) {
        }
        const channel = video.channel || {};
        rows.push({
            kind: 'video', page: video.url, thumb: poster(video), title: video.name || '', site,
            by: channel.displayName || (video.account && video.account.displayName) || channel.name || '',
            dur: video.duration || 0, views: video.views || 0, date: video.originallyPublishedAt || video.publishedAt || '',
            full: '', w: 0, h: 0,
        });
    }
    if (data.length < PER || (json.total && (n + 1) * PER >= json.total))
        break;
}
return rows;
