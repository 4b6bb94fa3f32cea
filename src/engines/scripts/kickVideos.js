// Kick has no video search: its search finds channels, categories and the live streams that
// match, and only those live streams are answered.
const API = 'https://search.kick.com';
const HOME = 'https://kick.com';
const SITE = 'kick.com';

const answer = await fetch(API + '/api/v1/search/enriched?query=' + encodeURIComponent(Q).replace(/%20/g, '+'),
    { headers: { 'Accept': 'application/json' } });
if (!answer.ok)
    throw new Error('Kick answered ' + answer.status);
const json = await answer.json();
const streams = json && json.data && Array.isArray(json.data.livestreams) ? json.data.livestreams : [];
// The widest picture a srcset offers.
const widest = thumbnail => {
    let best = '';
    let width = -1;
    for (const candidate of String(thumbnail.srcset || '').split(',')) {
        const [address, size] = candidate.trim().split(/\s+/);
        const w = parseInt(size, 10) || 0;
        if (address && w > width) {
            best = address;
            width = w;
        }
    }
    return best || thumbnail.src || '';
};
const rows = [];
for (const stream of streams) {
    const channel = stream && stream.channel;
    if (!channel || !channel.slug)
        continue;
    rows.push({
        kind: 'video', page: HOME + '/' + channel.slug, thumb: widest(stream.thumbnail || {}), title: stream.title || '',
        site: SITE, by: channel.username || channel.slug, dur: 0, views: stream.viewer_count || 0,
        date: stream.start_time || '', full: '', w: 0, h: 0,
    });
}
return rows;
