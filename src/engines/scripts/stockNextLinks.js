// Sites paged by the next-page link of each results page: the document to read now (the
// loaded page first, then each next page fetched), or null when the paging is over.
const nextDocument = async state => {
    if (!state.next)
        return null;
    if (state.next === location.href)
        return document;
    const answer = await fetchOwn(state.next);
    if (!answer || !answer.ok) {
        state.next = '';
        return null;
    }
    return parsed(answer);
};
// Moves on to the document's next-page link, only after a page that gave rows.
const followNext = (state, doc, base, gave) => {
    const link = doc.querySelector('link[rel="next"], a[rel="next"]');
    state.next = gave && link ? resolved(link.getAttribute('href'), base) : '';
};
