// SauceNAO: the picture goes to the site's own search; its answer is an HTML page whose
// result tables become rows, "copy" from 80 % similarity on. Results the site hides (low
// similarity) or masks never become rows. Answers a JSON array.
const safe = /^(1|true|checked|on)$/i.test(text(localStorage.getItem('safe-cb')));
const form = new FormData();
form.append('file', photoFile());
const sent = await fetchWithin('/search.php' + (safe ? '?hide=3' : ''), { method: 'POST', body: form });
if (!sent.ok)
    throw new Error('SauceNAO answered ' + sent.status);
const doc = new DOMParser().parseFromString(sent.body, 'text/html');
const root = location.origin + '/';
const absolute = address => {
    if (!address)
        return '';
    try {
        return new URL(address, root).href;
    } catch (e) {
        return '';
    }
};
const hiddenFrom = doc.querySelector('#result-hidden-notification');
const hidden = table => {
    if (table.closest('.result.hidden'))
        return true;
    const result = table.closest('.result');
    return !!(result && hiddenFrom && (hiddenFrom.compareDocumentPosition(result) & Node.DOCUMENT_POSITION_FOLLOWING));
};
const ownHost = /(^|\.)saucenao\.com$/i;

const rows = [];
for (const table of doc.querySelectorAll('table.resulttable')) {
    if (hidden(table))
        continue;
    const picture = table.querySelector('.resultimage img');
    if (!picture || text(picture.getAttribute('src')).includes('blocked'))
        continue;
    const thumb = absolute(picture.getAttribute('data-src2') || picture.getAttribute('data-src') || picture.getAttribute('src') || '');
    if (!thumb || thumb.includes('blocked') || thumb.includes('static/'))
        continue;
    const info = table.querySelector('.resultsimilarityinfo');
    const measured = /^\s*(\d+(?:\.\d+)?)/.exec(info ? info.textContent : '');
    const similarity = measured ? Number(measured[1]) : 0;
    const links = [];
    for (const selector of ['.resultcontentcolumn', '.resultmiscinfo', '.resulttitle']) {
        for (const link of table.querySelectorAll(selector + ' a')) {
            const address = absolute(link.getAttribute('href'));
            let url = null;
            try {
                url = new URL(address);
            } catch (e) {
                continue;
            }
            if ((url.protocol === 'http:' || url.protocol === 'https:') && !ownHost.test(url.hostname))
                links.push(address);
        }
    }
    const page = links.length ? links[0] : '';
    const heading = table.querySelector('.resulttitle');
    const title = (heading ? heading.textContent.trim() : '') + (similarity ? ' (' + similarity + '%)' : '');
    rows.push({
        kind: similarity >= 80 ? 'copy' : 'similar',
        thumb: thumb,
        page: page,
        site: hostOf(page),
        title: title,
    });
}
return JSON.stringify(rows);
