// Baidu's picture results page: the same picture elsewhere from the page's card data, then
// up to PAGES pages of similar pictures from the address the page gives for them. Answers a
// JSON array.
const PAGES = __PAGES__;
const OWN = /(^|\.)baidu\.com$/i;
const rows = [];
const taken = new Set();

let cards = window.cardData;
if (!Array.isArray(cards)) {
    // The page's first script, served slowly, can hold the page up; its text has the data.
    const again = await fetchWithin(location.href);
    const found = /window\.cardData\s*=\s*(\[[\s\S]*?\]);\r?\n/.exec(again.body);
    try {
        cards = found ? JSON.parse(found[1]) : [];
    } catch (e) {
        cards = [];
    }
}
cards = list(cards);
if (!cards.length)
    throw new Error("Baidu's results page has no results");
const card = name => object(object(cards.find(c => object(c).cardName === name)).tplData);

for (const value of list(card('same').list)) {
    const item = object(value);
    const thumb = text(item.image_src);
    if (!thumb || taken.has(thumb))
        continue;
    taken.add(thumb);
    const url = text(item.url);
    rows.push({
        kind: 'copy',
        thumb: thumb,
        page: url,
        w: number(item.width),
        h: number(item.height),
        title: Array.isArray(item.title) ? item.title.map(text).join(' ') : text(item.title),
        site: text(item.website) || hostOf(url),
    });
}

// Fetched with the user's cookies: only an https address on Baidu's own hosts is followed.
const first = ownAddress(text(card('simipic').firstUrl), OWN);
for (let page = 1; first && page <= PAGES; page++) {
    if (page > 1)
        await pause(GAP);
    let answer;
    try {
        answer = await fetchWithin(first + '&page=' + page);
    } catch (e) {
        break;
    }
    if (!answer.ok)
        break;
    const items = list(object(object(JSON.parse(answer.body)).data).list);
    if (!items.length)
        break;
    for (const value of items) {
        const item = object(value);
        const thumb = text(item.thumbUrl);
        if (!thumb || taken.has(thumb))
            continue;
        taken.add(thumb);
        rows.push({
            kind: 'similar',
            thumb: thumb,
            page: text(item.fromUrl),
            w: number(item.width),
            h: number(item.height),
            site: hostOf(text(item.fromUrl)),
        });
    }
}
return JSON.stringify(rows);
