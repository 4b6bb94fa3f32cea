// Vecteezy's result items of one content type not answered yet, each with its link, its own
// structured data, its picture and its preview address.
const vecteezyItems = (doc, state, type, linkPart) => {
    const found = [];
    for (const item of doc.querySelectorAll('li[data-item-id][data-content-type="' + type + '"]')) {
        const id = item.getAttribute('data-item-id');
        const link = item.querySelector('a[href*="' + linkPart + '"]');
        if (!link || state.sent[id])
            continue;
        state.sent[id] = true;
        const script = item.querySelector('script[type="application/ld+json"]');
        let data = {};
        try {
            data = object(script ? JSON.parse(script.textContent) : {});
        } catch (e) {
        }
        const picture = item.querySelector('img');
        let thumb = text(data.thumbnailUrl);
        if (!thumb && picture)
            thumb = widest(picture.getAttribute('srcset')) || picture.getAttribute('src') || '';
        found.push({ item, link, data, picture, thumb });
    }
    return found;
};
