// The Internet Archive's films and recordings: one search of its movies (its result pages
// repeat items when no sort is given, so one big page), then the first items completed from
// their file lists by four workers: the video file to play, its size and a better picture.
const ROW_COUNT = ROWS;
const COMPLETED = FILES;
const WORKERS = 4;
const SITE = 'archive.org';
const FIELDS = ['identifier', 'title', 'creator', 'date', 'publicdate', 'downloads', 'runtime'];

const words = String(Q).replace(/[+\-!(){}\[\]^"~*?:\\\/&|]/g, ' ').replace(/\s+/g, ' ').trim();
if (!words)
    return '[]';

const first = value => Array.isArray(value) ? value[0] : value;
const textOf = value => {
    const one = first(value);
    return one === undefined || one === null ? '' : String(one);
};
const seconds = value => {
    const text = textOf(value).trim();
    if (!text)
        return 0;
    if (/^\d+(\.\d+)?$/.test(text))
        return Math.round(Number(text));
    const clock = text.match(/^(?:(\d+):)?(\d+):(\d+)(?:\.\d+)?$/);
    if (clock)
        return Number(clock[1] || 0) * 3600 + Number(clock[2]) * 60 + Number(clock[3]);
    const minutes = text.match(/(\d+)\s*min/i);
    const secs = text.match(/(\d+)\s*s/i);
    return (minutes ? Number(minutes[1]) * 60 : 0) + (secs ? Number(secs[1]) : 0);
};

let address = location.origin + '/advancedsearch.php?q=' + encodeURIComponent('(' + words + ') AND mediatype:movies');
for (const field of FIELDS)
    address += '&fl[]=' + field;
address += '&rows=' + ROW_COUNT + '&page=1&output=json';
const answer = await fetch(address);
if (!answer.ok)
    throw new Error('Internet Archive answered ' + answer.status);
const json = await answer.json();
const docs = json && json.response && Array.isArray(json.response.docs) ? json.response.docs : [];

const rows = [];
const seen = new Set();
for (const doc of docs) {
    const id = textOf(doc && doc.identifier);
    if (!id || seen.has(id))
        continue;
    seen.add(id);
    rows.push({
        kind: 'video', page: location.origin + '/details/' + id, thumb: location.origin + '/services/img/' + id,
        title: textOf(doc.title), site: SITE, by: textOf(doc.creator), dur: seconds(doc.runtime),
        views: Number(textOf(doc.downloads)) || 0, date: textOf(doc.date) || textOf(doc.publicdate), full: '', w: 0, h: 0,
        id,
    });
}

const inThumbs = name => /(^|\/)[^/]*\.thumbs\//i.test(name);
const score = file => {
    const kind = /\.(mp4|m4v)$/i.test(file.name) ? 20000000 : /\.webm$/i.test(file.name) ? 10000000 : 0;
    return kind + (Number(file.width) || 0) * (Number(file.height) || 0) / 1000;
};
const complete = async row => {
    try {
        const reply = await fetch(location.origin + '/metadata/' + row.id);
        if (!reply.ok)
            return;
        const meta = await reply.json();
        const files = Array.isArray(meta && meta.files) ? meta.files.filter(file => file && file.name) : [];
        const videos = files.filter(file => /\.(mp4|m4v|webm|ogv)$/i.test(file.name) && !inThumbs(file.name));
        const best = videos.reduce((top, file) => !top || score(file) > score(top) ? file : top, null);
        if (best) {
            row.full = location.origin + '/download/' + row.id + '/' + best.name.split('/').map(encodeURIComponent).join('/');
            row.w = Number(best.width) || 0;
            row.h = Number(best.height) || 0;
            if (!row.dur)
                row.dur = seconds(best.length);
        }
        const pictures = files.filter(file => /\.(jpe?g|png|webp)$/i.test(file.name) && !inThumbs(file.name)
            && !/__ia_thumb|_itemimage/i.test(file.name));
        const biggest = pictures.reduce((top, file) => !top || (Number(file.size) || 0) > (Number(top.size) || 0) ? file : top, null);
        const frames = files.filter(file => inThumbs(file.name) && /\.jpe?g$/i.test(file.name));
        const picture = biggest || (frames.length ? frames[Math.min(2, frames.length - 1)] : null);
        if (picture)
            row.thumb = location.origin + '/download/' + row.id + '/' + picture.name.split('/').map(encodeURIComponent).join('/');
    } catch (e) {
    }
};
const queue = rows.slice(0, COMPLETED);
await Promise.all(Array.from({ length: WORKERS }, async () => {
    while (queue.length)
        await complete(queue.shift());
}));
return rows;
