// TinEye: the picture goes to the site's own result request; further pages come by the
// search's id, first by score, then, when the site has more pages than we take, the first
// two by size, so the biggest copies come in too. Answers {hits, matches}.
const PAGES = __PAGES__;
const rows = [];
const taken = new Set();

const add = answer => {
    for (const item of list(answer.matches)) {
        const match = object(item);
        for (const backlink of list(match.backlinks)) {
            const place = object(backlink);
            const url = text(place.url);
            if (!url || taken.has(url.toLowerCase()))
                continue;
            taken.add(url.toLowerCase());
            rows.push({
                kind: 'copy',
                full: url,
                page: text(place.backlink),
                title: text(place.image_name),
                thumb: text(match.image_url),
                w: number(match.width),
                h: number(match.height),
                bytes: number(match.filesize),
                site: text(match.domain),
            });
        }
    }
};

const form = new FormData();
form.append('image', photoFile());
const sent = await fetchWithin('/api/v1/result_json/?sort=score&order=desc', { method: 'POST', body: form });
if (!sent.ok)
    throw new Error('TinEye answered ' + sent.status);
const first = object(JSON.parse(sent.body));
const id = text(first.query_hash);
const total = Math.max(1, number(first.total_pages));
add(first);

// One further page; false when it ends the paging (refused, a challenge page, no matches).
const more = async (order, page) => {
    await pause(GAP);
    let answer;
    try {
        const asked = await fetchWithin('/api/v1/result_json/' + encodeURIComponent(id) + '?sort=' + order +
            '&order=desc&page=' + page);
        if (!asked.ok)
            return false;
        answer = object(JSON.parse(asked.body));
    } catch (e) {
        return false;
    }
    if (!list(answer.matches).length)
        return false;
    add(answer);
    return true;
};

if (id) {
    for (let page = 2; page <= Math.min(total, PAGES); page++) {
        if (!await more('score', page))
            break;
    }
    if (total > PAGES) {
        for (const page of [1, 2]) {
            if (!await more('size', page))
                break;
        }
    }
}
return JSON.stringify({ hits: rows, matches: number(first.num_matches) });
