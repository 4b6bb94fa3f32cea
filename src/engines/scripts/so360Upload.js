// 360: the picture goes up as the base-64 text of a data address in the site's own upload
// form; the similar pictures of the uploaded copy then come page by page. Answers a JSON
// array of "similar" rows.
const PAGES = __PAGES__;
const PICTURE_HOST = 'p0.ssl.qhimgs1.com';
const rows = [];
const taken = new Set();
const formOf = fields => ({
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
});

const sent = await fetchWithin('/r?src=st&srcsp=home',
    formOf({ img_buf: 'data:image/jpeg;base64,' + B64, img_url: '', submittype: 'upload', src: 'st' }));
if (!sent.ok)
    throw new Error('360 answered ' + sent.status);
const holder = new DOMParser().parseFromString(sent.body, 'text/html').querySelector('#imgdata');
const uploaded = holder ? text(holder.getAttribute('data-imgurl')) : '';
if (!uploaded)
    throw new Error("360 didn't take the picture");

let start = 0;
for (let page = 0; page < PAGES; page++) {
    if (page > 0)
        await pause(GAP);
    let answer;
    try {
        answer = await fetchWithin('/stu?a=mrecomm&start=' + start, formOf({ img_url: uploaded }));
    } catch (error) {
        if (page === 0)
            throw error;
        break;
    }
    if (!answer.ok) {
        if (page === 0)
            throw new Error('360 answered ' + answer.status);
        break;
    }
    let json;
    try {
        json = object(JSON.parse(answer.body));
    } catch (error) {
        if (page === 0)
            throw error;
        break;
    }
    const items = list(object(json.data).result);
    if (!items.length)
        break;
    for (const value of items) {
        const item = object(value);
        const full = text(item.imgurl);
        if (!full || taken.has(full))
            continue;
        taken.add(full);
        const key = text(item.imgkey);
        rows.push({
            kind: 'similar',
            full: full,
            page: text(item.purl),
            w: number(item.width),
            h: number(item.height),
            title: text(item.title).replace(/<\/?(em|b)>/gi, ''),
            site: text(item.site),
            thumb: key ? 'https://' + (text(item.https) || PICTURE_HOST) + '/' + key : full,
        });
    }
    start += items.length;
}
return JSON.stringify(rows);
