// Yandex: the picture goes to the site's own search request; its answer's first block
// carries the search's id and the address of the uploaded copy. Answers that block's
// "params" as JSON ("{}" when there is none).
const request = encodeURIComponent(JSON.stringify({ blocks: [{ block: 'b-page_type_search-by-image__link' }] }));
const form = new FormData();
form.append('upfile', photoFile());
const sent = await fetchWithin('/images/search?rpt=imageview&format=json&request=' + request, { method: 'POST', body: form });
if (!sent.ok)
    throw new Error('Yandex answered ' + sent.status);
const answer = object(JSON.parse(sent.body));
return JSON.stringify(object(object(list(answer.blocks)[0]).params));
