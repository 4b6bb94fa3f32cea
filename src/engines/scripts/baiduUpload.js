// Baidu: the site's own picture button opens a file box by clicking a file input; for this
// page such a click puts the picture into the input instead, and the site uploads it.
const click = HTMLInputElement.prototype.click;
HTMLInputElement.prototype.click = function () {
    if (this.type !== 'file')
        return click.apply(this, arguments);
    givePhoto(this);
    this.dispatchEvent(new Event('change', { bubbles: true }));
};
let button = null;
for (let i = 0; i < 40 && !button; i++) {
    button = document.querySelector('#ci-merge-upload-btn');
    if (!button)
        await pause(250);
}
if (!button)
    throw new Error("Baidu's picture button isn't there");
button.click();
return 'sent ' + document.querySelectorAll('input[type="file"]').length;
