// A summary of the page an engine ended on, for the probe diagnostic: its address, title,
// number of pictures, the start of its text and its first twelve pictures, each with its
// drawn size and the link around it. Answers JSON text indented one blank per level.
(() => {
    const cut = (text, count) => String(text || '').slice(0, count);
    const pictures = Array.from(document.images);
    const first = pictures.slice(0, 12).map(img => {
        const box = img.getBoundingClientRect();
        const link = img.closest('a[href]');
        return cut(img.currentSrc || img.getAttribute('src') || '', 90) + ' ' + Math.round(box.width) + 'x' +
            Math.round(box.height) + ' -> ' + (link ? cut(link.getAttribute('href'), 70) : '-');
    });
    return JSON.stringify({
        url: location.href,
        title: document.title,
        images: pictures.length,
        text: (document.body ? document.body.innerText : '').slice(0, 300).replace(/\s+/g, ' '),
        first: first,
    }, null, 1);
})()
