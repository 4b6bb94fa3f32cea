// The addresses of the "Visual matches" and "Exact matches" tabs of a Lens results page, as
// JSON {visual, exact}; "" for a tab the page doesn't show.
(() => {
    const found = { visual: '', exact: '' };
    for (const link of document.querySelectorAll('a')) {
        const label = ((link.innerText || '').trim() || (link.getAttribute('aria-label') || '')).trim().toLowerCase();
        const address = link.href || '';
        if (!address.includes('/search?'))
            continue;
        if (label === 'visual matches' && !found.visual)
            found.visual = address;
        else if (label === 'exact matches' && !found.exact)
            found.exact = address;
    }
    return JSON.stringify(found);
})()
