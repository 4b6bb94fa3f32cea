// DuckDuckGo's picture-search page for the words, fetched from inside its start page: the
// markup carries the search token its picture endpoint wants. Answers the token.
const answer = await fetch('/?q=' + encodeURIComponent(Q) + '&iax=images&ia=images&kp=1');
const text = await answer.text();
const found = text.match(/vqd=["']?([\d-]+)["']?/) || text.match(/vqd=([\d-]+)&/);
if (!found)
  throw new Error('DuckDuckGo gave no search token');
return found[1];
