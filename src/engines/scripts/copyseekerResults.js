// Copyseeker's results page: every address of every found picture as a "copy" row, "" until
// the page says how many it found. Answers a JSON array.
(() => {
    if (!location.pathname.includes('/discovery'))
        return '';
    const shown = (document.body ? (document.body.innerText || '') : '').toLowerCase();
    if (!shown.includes('results found') && !shown.includes('no results'))
        return '';
    const rows = [];
    const taken = new Set();
    for (const picture of document.querySelectorAll('img')) {
        if (picture.getAttribute('alt') !== 'Search result')
            continue;
        const link = picture.closest('a');
        const card = link ? link.parentElement : null;
        if (!card)
            continue;
        const page = link.href;
        const links = card.querySelectorAll('a');
        const site = links.length > 1 ? (links[1].innerText || '').trim() : '';
        const paragraph = card.querySelector('p');
        const title = paragraph ? (paragraph.innerText || '').trim() : '';
        for (let i = 2; i < links.length; i++) {
            const address = links[i].href;
            if (!/^https?:/i.test(address) || address === page || taken.has(address))
                continue;
            taken.add(address);
            rows.push({ kind: 'copy', full: address, thumb: address, page: page, site: site, title: title });
        }
    }
    return JSON.stringify(rows);
})()
