// Lens takes the picture as a posted form and then opens its results page itself. The form
// is sent a moment after the answer, so the run ends before the page leaves.
const form = document.createElement('form');
form.method = 'POST';
form.enctype = 'multipart/form-data';
form.action = '/v3/upload?hl=en&re=df&st=' + Date.now() + '&ep=gsbubb';
form.style.display = 'none';
const input = document.createElement('input');
input.type = 'file';
input.name = 'encoded_image';
givePhoto(input);
form.appendChild(input);
document.body.appendChild(form);
setTimeout(() => form.submit(), 50);
return 'sent';
