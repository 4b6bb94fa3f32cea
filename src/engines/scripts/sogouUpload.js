// Sogou: the picture goes up with the upload token of the site's page; the site's search
// interface then answers the same picture elsewhere ("ris") and similar ones ("sim"), the
// latter paged. Answers a JSON array.
const PAGES = __PAGES__;
const rows = [];
const taken = new Set();
const config = object(object(window.__INITIAL_STATE__).CONFIG);

const form = new FormData();
form.append('pic_path', photoFile());
form.append('token', text(config.uploadToken));
const uuid = encodeURIComponent(text(config.uuid));
const sent = await fetchWithin('/pic/upload_pic.jsp?uuid=' + uuid, { method: 'POST', body: form });
const picture = sent.body.trim();
if (!/^https?:\/\//.test(picture))
    throw new Error("Sogou didn't take the picture");

const ask = async address => {
    const answer = await fetchWithin(address);
    if (!answer.ok)
        throw new Error('Sogou answered ' + answer.status);
    const json = object(JSON.parse(answer.body));
    if (json.status !== 0)
        throw new Error('Sogou said ' + (text(json.info) || text(json.status)));
    return object(json.data);
};
const add = (items, kind) => {
    for (const value of items) {
        const item = object(value);
        const full = text(item.ori_pic_url) || text(item.pic_url);
        if (!full || taken.has(full))
            continue;
        taken.add(full);
        const page = text(item.page_url);
        rows.push({
            kind: kind,
            full: full,
            page: page,
            site: hostOf(page),
            thumb: text(item.thumbUrl) || text(item.pic_url) || full,
            w: number(item.width),
            h: number(item.height),
            title: (text(item.markedTitle) || text(item.title)).replace(/<[^>]*>/g, '').trim(),
        });
    }
};

// A list of items is either the value itself or its "list".
const itemsOf = value => Array.isArray(value) ? value : list(object(value).list);

const query = encodeURIComponent(picture);
const first = await ask('/risapi/pc/risSearchlist?query=' + query + '&uuid=' + uuid + '&flag=1');
add(itemsOf(first.ris), 'copy');
const simItems = itemsOf(first.sim);
add(simItems, 'similar');
let start = simItems.length;
const end = number(object(first.sim).maxEnd);
for (let page = 0; page < PAGES && start < end; page++) {
    await pause(GAP);
    const data = await ask('/risapi/pc/sim?query=' + query + '&start=' + start + '&plevel=-1');
    const items = itemsOf(data);
    if (!items.length)
        break;
    add(items, 'similar');
    start += items.length;
}
return JSON.stringify(rows);
