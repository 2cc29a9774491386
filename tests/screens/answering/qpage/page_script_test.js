'use strict';
// The question page's script in a real engine: jsdom (Debian's node-jsdom) loads the page the
// application's builder writes (vd_question_page) with the bundle as base, so the page's jQuery, style
// sheet and script run as they do in the application's web view. A person's taps are clicks on the
// page's elements; the commands the page sends are caught at vdSend, the one function that leaves the
// page; what native code calls in the page is run with the exact texts native code sends.
//
//   node page_script_test.js --dump PATH/vd_question_page --bundle BUNDLE_DIR --fixtures FIXTURE_DIR
// (with NODE_PATH=/usr/share/nodejs for Debian's modules). Exit status 0 when every case passes.

const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
let jsdom;
try {
  jsdom = require('jsdom');
} catch (e) {
  console.log('jsdom not found (' + e.message + '): install node-jsdom and run with ' +
    'NODE_PATH=/usr/share/nodejs (scripts/bootstrap.sh)');
  process.exit(1);
}
const { JSDOM, VirtualConsole } = jsdom;

function option(name) {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) throw new Error('missing ' + name);
  return process.argv[i + 1];
}
const dump = option('--dump');
const bundle = option('--bundle');
const fixtures = option('--fixtures');

const AT_EXAM_MODE = 1;

// The page of a fixture question in a mode, loaded, with its scripts run.
async function openPage(fixture, mode) {
  const html = execFileSync(dump, ['--mode', String(mode), path.resolve(fixtures, fixture)], {
    encoding: 'utf8',
    env: Object.assign({}, process.env, { VARDO_BUNDLE: bundle }),
  });
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (e) => errors.push(e.message));
  const dom = new JSDOM(html, {
    url: pathToFileURL(bundle + '/').href,
    runScripts: 'dangerously',
    resources: 'usable',
    virtualConsole,
  });
  const window = dom.window;
  await new Promise((resolve) => window.addEventListener('load', resolve));
  assert.strictEqual(typeof window.jQuery, 'function', 'the bundle\'s jquery-1.6.4.min.js ran');
  const sent = [];
  window.vdSend = (address) => sent.push(address);
  const doc = window.document;
  return {
    window, doc, sent, errors, html,
    $: (selector) => doc.querySelector(selector),
    labelOf: (id) => doc.querySelector('label[for="' + id + '"]'),
    image: (name) => doc.querySelector('img[name="' + name + '"]'),
    shown: (el) => window.getComputedStyle(el).display !== 'none',
    text: (selector) => doc.querySelector(selector).textContent,
    run: (script) => window.eval(script),
  };
}

// The page of a question given here (the fixture atest.json with `fields` over it).
async function openQuestion(fields, mode) {
  const question = Object.assign(JSON.parse(fs.readFileSync(path.join(fixtures, 'atest.json'), 'utf8')), fields);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vd-page-'));
  try {
    fs.writeFileSync(path.join(dir, 'question.json'), JSON.stringify(question));
    return await openPage(path.join(dir, 'question.json'), mode);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const NOTE = '（内容过长，其余部分未显示）';

const GREEN = 'rgb(0, 102, 0)';
const RED = 'rgb(255, 0, 0)';

const cases = [];
function test(name, fn) { cases.push({ name, fn }); }

// ---- a person answering ----

test('a wrong radio tap in practice mode marks the options, explains and sends the letter', async () => {
  const p = await openPage('atest.json', 0);
  p.$('#radio_B').click();
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick/B']);
  assert.strictEqual(p.$('#radio_B').checked, true);
  assert.strictEqual(p.labelOf('radio_B').style.color, RED);
  assert.strictEqual(p.labelOf('radio_A').style.color, GREEN);
  assert.strictEqual(p.labelOf('radio_C').style.color, '');
  assert.ok(p.shown(p.image('wrong_B')) && p.shown(p.image('right_A')));
  assert.ok(!p.shown(p.image('right_B')) && !p.shown(p.image('wrong_A')) && !p.shown(p.image('wrong_C')));
  for (const letter of 'ABCD') assert.strictEqual(p.$('#radio_' + letter).disabled, true, letter);
  assert.ok(p.shown(p.$('#Explain_Area')));
  const rows = [...p.doc.querySelectorAll('#Explain_Area tr')].map((tr) => tr.textContent.trim());
  assert.deepStrictEqual(rows, ['您的选择 :B (答错了)', '正确答案: A　解题思路: 北京是中华人民共和国的首都。']);
  assert.deepStrictEqual(p.errors, []);
});

test('a right radio tap says so', async () => {
  const p = await openPage('atest.json', 0);
  p.$('#radio_A').click();
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick/A']);
  assert.strictEqual(p.labelOf('radio_A').style.color, GREEN);
  assert.ok(p.text('#Explain_Area').includes('您的选择 :A (答对了)'));
});

test('in exam mode a radio tap only reports the choice', async () => {
  const p = await openPage('atest.json', AT_EXAM_MODE);
  p.$('#radio_C').click();
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick/C']);
  assert.strictEqual(p.labelOf('radio_C').style.color, '');
  assert.strictEqual(p.$('#radio_A').disabled, false);
  assert.ok(!p.shown(p.$('#Explain_Area')));
});

test('checkbox taps report the choice so far, "确认" marks it and sends replyclickOK', async () => {
  const p = await openPage('xtest.json', 0);
  p.$('#checkbox_C').click();
  p.$('#checkbox_A').click();
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick/C', 'vdprotocol://replyclick/AC']);
  p.$('#btnShowAnswer').click();
  assert.strictEqual(p.sent[2], 'vdprotocol://replyclickOK/AC');
  assert.strictEqual(p.$('#btnShowAnswer').disabled, true);
  for (const letter of 'ABCD') assert.strictEqual(p.$('#checkbox_' + letter).disabled, true, letter);
  assert.strictEqual(p.labelOf('checkbox_A').style.color, GREEN);
  assert.strictEqual(p.labelOf('checkbox_C').style.color, GREEN);
  assert.ok(p.text('#Explain_Area').includes('您的选择 :AC (答对了)'));
});

test('"确认" with a wrong box marks it red and the missed right one green', async () => {
  const p = await openPage('xtest.json', 0);
  p.$('#checkbox_A').click();
  p.$('#checkbox_B').click();
  p.$('#btnShowAnswer').click();
  assert.strictEqual(p.sent[p.sent.length - 1], 'vdprotocol://replyclickOK/AB');
  assert.strictEqual(p.labelOf('checkbox_B').style.color, RED);
  assert.strictEqual(p.labelOf('checkbox_C').style.color, GREEN);
  assert.ok(p.shown(p.image('wrong_B')) && p.shown(p.image('right_C')));
  assert.ok(p.text('#Explain_Area').includes('您的选择 :AB (答错了)'));
});

test('unchecking every box sends an empty choice', async () => {
  const p = await openPage('xtest.json', AT_EXAM_MODE);
  p.$('#checkbox_D').click();
  p.$('#checkbox_D').click();
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick/D', 'vdprotocol://replyclick/']);
  assert.strictEqual(p.$('#btnShowAnswer'), null);
});

test('leaving the text box sends replyclick without an argument; the box holds the reply as typed', async () => {
  const p = await openPage('jdtest.json', 0);
  const box = p.$('#textarea_reply');
  assert.strictEqual(p.run(`document.getElementById('textarea_reply').value`), '</textarea><b>"防御"</b> & \'x\'');
  assert.strictEqual(p.doc.querySelectorAll('b').length, 0, 'the reply is text, not markup');
  box.focus();
  box.value = '修长城';
  box.blur();
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick']);
  assert.strictEqual(p.run(`document.getElementById('textarea_reply').value`), '修长城');
});

test('the tool row and the submit button send their commands with their names', async () => {
  const practice = await openPage('atest.json', 0);
  practice.$('#favStrBtn').click();
  practice.doc.querySelector('input[name="笔记"]').click();
  practice.doc.querySelector('input[name="批阅"]').click();
  practice.$('#fav').click();
  assert.deepStrictEqual(practice.sent, [
    'vdprotocol://favClick/',
    'vdprotocol://noteClick/%E7%AC%94%E8%AE%B0',
    'vdprotocol://markClick/%E6%89%B9%E9%98%85',
    'vdprotocol://favClick/',
  ]);
  const reading = await openPage('atest.json', 2);
  reading.$('#chongzuo').click();
  assert.deepStrictEqual(reading.sent, ['vdprotocol://chongzuoClick/%E9%87%8D%E5%81%9A']);
  const exam = await openPage('xtest.json', AT_EXAM_MODE);  // the set's last question
  exam.doc.querySelector('#MarkBtn_Area input[type=button]').click();
  assert.deepStrictEqual(exam.sent, ['vdprotocol://markClick/']);
});

// jsdom lays nothing out: every control counts as showing for the keys.
function keysOn(p) {
  p.window.Element.prototype.getClientRects = function () { return [{}]; };
  return () => p.run(`(function(){var e=document.activeElement;return e===document.body?'':e.id||e.name;})()`);
}

test('a page turned to by the keys has the focus on its text: Tab goes to its first option, Shift+Tab to the star', async () => {
  const p = await openPage('atest.json', 0);
  const active = keysOn(p);
  assert.strictEqual(p.run('vdKeyStart(true)'), 'in');
  assert.strictEqual(active(), 'MainTitle_Area');
  assert.ok(p.doc.documentElement.classList.contains('vdKeys'), 'the ring shows');
  assert.strictEqual(p.run('vdKeyStep(1)'), 'in');
  assert.strictEqual(active(), 'radio_A');
  p.run('vdKeyStart(false)');
  assert.ok(!p.doc.documentElement.classList.contains('vdKeys'), 'no ring for the pointer');
  assert.strictEqual(p.run('vdKeyStep(-1)'), 'in');
  assert.strictEqual(active(), 'fav');
  assert.deepStrictEqual(p.sent, []);
  assert.deepStrictEqual(p.errors, []);
});

test('Space and Return kept by the window press what has the focus, as their keydown would', async () => {
  const p = await openPage('atest.json', 0);
  const active = keysOn(p);
  p.run('vdKeyStart(true)');
  assert.strictEqual(p.run(`vdKeyPress(' ')`), 'none', 'the text is no control');
  p.run('vdKeyStep(1); vdKeyStep(1)');
  assert.strictEqual(active(), 'radio_B');
  assert.strictEqual(p.run(`vdKeyPress(' ')`), 'pressed');
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick/B']);
  p.$('#favStrBtn').focus();
  assert.strictEqual(p.run(`vdKeyPress('Enter')`), 'pressed');
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick/B', 'vdprotocol://favClick/']);
});

test('a tap on a wide image sends its name; narrow images are plain', async () => {
  const p = await openPage('imagetest.json', 0);
  const wide = p.image('宽图.png');
  assert.ok(wide, 'the wide image has a name');
  assert.strictEqual(wide.getAttribute('width'), '280');
  assert.ok(wide.getAttribute('src').endsWith('/images/%E5%AE%BD%E5%9B%BE.png'));
  assert.strictEqual(p.doc.querySelectorAll('#MainTitle_Area img').length, 2);
  wide.click();
  assert.deepStrictEqual(p.sent, ['vdprotocol://imageclick/%E5%AE%BD%E5%9B%BE.png']);
});

// ---- what the question's texts can do ----

test('the question\'s texts keep no control, handler or cover; replies come from the page\'s own controls', async () => {
  const p = await openPage('hostiletest.json', 0);
  for (const id of ['bankBox', 'bankConfirm', 'cover', 'pulled', 'bankLabel']) assert.strictEqual(p.$('#' + id), null, id);
  const texts = [...p.doc.querySelectorAll('.QuestionText')];
  assert.strictEqual(texts.length, 8, 'heading, title, four options, answer: each in its slot');
  for (const t of texts) {
    assert.strictEqual(t.querySelectorAll('input, button, textarea, label, [onclick], [style], [id]').length, 0,
      t.innerHTML);
  }
  assert.ok(p.text('#MainTitle_Area').includes('覆盖') && p.text('#MainTitle_Area').includes('拉上'));
  assert.strictEqual(p.text('label[for=checkbox_A]').trim(), 'A.天津A');
  // The page's own boxes and button answer.
  p.$('#checkbox_A').click();
  p.$('#checkbox_C').click();
  p.$('#btnShowAnswer').click();
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick/A', 'vdprotocol://replyclick/AC',
    'vdprotocol://replyclickOK/AC']);
  assert.ok(p.text('#Explain_Area').includes('您的选择 :AC (答对了)'));
});

// Each text is cleaned on its own by the allow-list: what a hostile or ordinary text becomes.
test('a text keeps formatting, tables, lists, cached images and plain text styles, and nothing else', async () => {
  const p = await openPage('atest.json', 0);
  const key = p.doc.body.getAttribute('data-vd');
  const clean = (text) => {
    const box = p.doc.createElement('div');
    box.appendChild(p.window.vdCleanText(text, key));
    return box.innerHTML;
  };
  const cases = [
    ['<b>粗</b><i>斜</i>H<sub>2</sub>O x<sup>2</sup><br><table border="1"><tbody><tr><td colspan="2">甲</td></tr></tbody></table><ul><li>一</li></ul>',
      '<b>粗</b><i>斜</i>H<sub>2</sub>O x<sup>2</sup><br><table border="1"><tbody><tr><td colspan="2">甲</td></tr></tbody></table><ul><li>一</li></ul>'],
    // Raw-text and comment-like openings stay in their own text.
    ['甲<plaintext><b>乙', '甲'],
    ['甲<textarea>乙', '甲乙'],
    ['甲<!-- 乙', '甲'],
    ['甲<template><b>乙</b></template>丙', '甲丙'],
    ['甲<xmp><i>乙', '甲'],
    ['<style>#Reply_Area{display:none}</style>甲', '甲'],
    // Styles: a few text properties with bounded values.
    ['<span style="color:red;display:none;position:fixed;pointer-events:none;transform:rotate(9deg);' +
      'clip-path:circle(0);margin-top:-90px;outline:9999px solid red;animation:a 1s;unicode-bidi:bidi-override">甲</span>',
      '<span style="color: red">甲</span>'],
    ['<span style="font-size:0">甲</span><span style="font-size:400px">乙</span><span style="font-size:20px;font-weight:bold">丙</span>',
      '<span>甲</span><span>乙</span><span style="font-weight: bold; font-size: 20px">丙</span>'],
    ['<span style="color:transparent">甲</span><font color="transparent">乙</font><span style="color:rgba(0,0,0,0)">丙</span>',
      '<span>甲</span><font>乙</font><span>丙</span>'],
    ['<span style="background-color:red;background-image:url(http://x/a.png)">甲</span>', '<span>甲</span>'],
    // Direction overrides.
    ['<bdo dir="rtl">AB</bdo>\u202eDC\u2066E\u2069', 'ABDCE'],
    // Foreign content without links.
    ['<math href="vdbundle://bundle/AboutSoft.html"><mi xlink:href="vdbundle://bundle/">x</mi><maction actiontype="toggle"><mn>1</mn></maction></math>',
      '<math><mi>x</mi><mn>1</mn></math>'],
    ['<svg transform="translate(0,-500)"><a href="vdbundle://bundle/AboutSoft.html"><circle r="5"></circle></a><use href="#x"></use><image href="vdbundle://images/a.png"></image><foreignObject><b>甲</b></foreignObject></svg>',
      '<svg><circle r="5"></circle></svg>'],
    // Links, forms, frames, handlers.
    ['<a href="vdprotocol://markClick/">交卷</a><label for="radio_B">A</label><button onclick="markClick(this)">B</button><input type="radio" name="radiogroup" value="B"><iframe src="x"></iframe><form><select><option>C</option></select></form>',
      '交卷ABC'],
    ['<div id="Reply_Area" class="TestBody" name="vdOwn" title="提示">甲</div>', '<div title="提示">甲</div>'],
    // Images of the image cache only; the page's key on its own images.
    ['<img src="http://127.0.0.1/a.png"><img src="vdbundle://bundle/right.png"><img src="data:image/png;base64,AA"><img src="vdbundle://images/a.png" onerror="x()" data-vd="guess" name="a.png">',
      '<img><img><img><img src="vdbundle://images/a.png">'],
    ['<img data-vd="' + key + '" name="宽.png" src="vdbundle://images/w.png" width="280" onclick="imageclick(this)">',
      '<img data-vd="' + key + '" src="vdbundle://images/w.png" width="280" name="宽.png">'],
  ];
  const wrong = cases.filter(([text, want]) => clean(text) !== want).map(([text]) => text + '\n  -> ' + clean(text));
  assert.deepStrictEqual(wrong, []);
  assert.strictEqual(p.window.vdCleanText(12, key), null);
});

// ---- texts beyond what a page shows ----

// How deep the elements of `root` go below it.
function depthOf(root) {
  let deepest = 0;
  const walk = (node, depth) => {
    for (let c = node.firstElementChild; c; c = c.nextElementSibling) {
      deepest = Math.max(deepest, depth + 1);
      walk(c, depth + 1);
    }
  };
  walk(root, 0);
  return deepest;
}

test('a text is cut where it passes its depth, its elements or its length, and says so', async () => {
  const p = await openPage('atest.json', 0);
  const bounds = { bytes: 1000, depth: 5, elements: 8 };
  const within = (text) => {
    const clean = p.window.vdCleanTextWithin(text, '', bounds);
    const box = p.doc.createElement('div');
    box.appendChild(clean.fragment);
    return [box.innerHTML, clean.cut, clean.elements];
  };
  const cases = [
    ['甲<b>乙</b>丙', ['甲<b>乙</b>丙', false, 1]],
    ['<div>'.repeat(20) + '深' + '</div>'.repeat(20), ['<div>'.repeat(5) + '</div>'.repeat(5), true, 5]],
    ['<i>x</i>'.repeat(12), ['<i>x</i>'.repeat(8), true, 8]],
    ['题'.repeat(1200), ['题'.repeat(1000), true, 0]],
    // What the text does not keep counts nothing: fifty labels are one text.
    ['<label>x</label>'.repeat(50), ['x'.repeat(50), false, 0]],
  ];
  const wrong = cases.filter(([text, want]) => JSON.stringify(within(text)) !== JSON.stringify(want))
    .map(([text]) => text.substr(0, 40) + '\n  -> ' + JSON.stringify(within(text)).substr(0, 200));
  assert.deepStrictEqual(wrong, []);
});

test('texts side by side become one text, so the page never holds a run of them', async () => {
  const p = await openPage('atest.json', 0);
  const clean = p.window.vdCleanTextWithin('<label>甲</label><a>乙</a>\u202e丙<!-- 丁 --><form><input>戊</form>'.repeat(2000), '');
  assert.strictEqual(clean.fragment.childNodes.length, 1);
  assert.strictEqual(clean.fragment.textContent, '甲乙丙戊'.repeat(2000));
});

test('a page shows the beginning of a text it cannot show whole, the note after it, and answers', async () => {
  const nested = '第1题' + '<div>'.repeat(10000) + '最深处' + '</div>'.repeat(10000);
  const p = await openQuestion({ MainTitle: nested, Explain: '<b>解析</b>' }, 0);
  const title = p.$('#MainTitle_Area .QuestionText');
  assert.ok(title.textContent.startsWith('第1题'));
  assert.ok(!title.textContent.includes('最深处'));
  assert.strictEqual(depthOf(title) <= 64 + 1, true, 'the depth of the text and its note');
  const notes = [...p.doc.querySelectorAll('.vdTextCut')];
  assert.deepStrictEqual(notes.map((n) => n.textContent), [NOTE]);
  assert.strictEqual(notes[0].parentNode, title);
  assert.strictEqual(p.$('#Explain_Area b').textContent, '解析', 'the texts after it are whole');
  p.$('#radio_A').click();
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick/A']);
  assert.deepStrictEqual(p.errors, []);
});

test('a text the builder cut for its length shows its beginning and the note', async () => {
  const long = '第1题' + '很长的题干。'.repeat(20000);  // 360 KB
  const p = await openQuestion({ MainTitle: long, ChoiceItems: [{ Name: 'A', Text: '<i>x</i>'.repeat(30000) },
    { Name: 'B', Text: '乙' }] }, 0);
  const title = p.$('#MainTitle_Area .QuestionText');
  assert.strictEqual(title.lastChild.className, 'vdTextCut');
  assert.strictEqual(title.lastChild.textContent, NOTE);
  const shown = title.textContent.length - NOTE.length;
  assert.ok(shown > 80000 && shown <= 262144 / 3 + 1, String(shown));
  // An option too: its first 25,000 elements, the note, and it answers as a whole option does.
  const a = p.$('label[for=radio_A] .QuestionText');
  assert.strictEqual(a.querySelectorAll('i').length, 25000);
  assert.strictEqual(a.lastChild.textContent, NOTE);
  assert.strictEqual(p.$('label[for=radio_B] .QuestionText').textContent, '乙');
  p.$('#radio_B').click();
  assert.deepStrictEqual(p.sent, ['vdprotocol://replyclick/B']);
});

test('the free-text answer native code reads is the page\'s own text box, not one of the texts', async () => {
  const p = await openPage('jdtest.json', 0);
  p.run(`document.getElementById('MainTitle_Area').insertAdjacentHTML('afterbegin',
    '<textarea id="textarea_reply">题目里的文字</textarea>')`);
  p.doc.querySelectorAll('#Reply_Area textarea')[0].value = '我的回答';
  assert.strictEqual(p.run('replyText()'), '我的回答');
});

// ---- what native code calls ----

const nativeCalls = [
  'userAnalysis()', 'userDisAnalysis()', 'updateAnalysisImage()', 'updateAnalysisImageR()',
  'updateFavImage()', 'updateFavImageR()', 'displayexplain()', 'dismissexplain()',
  "displayRadioSelect('B')", "displayRadioResult('B')", 'displayRadioResult()', "displayRadioResult('')",
  'dismissRadioResult()', "displayCheckboxSelect('AC')", "displayCheckBoxResult('AC')", 'displayCheckBoxResult()',
  "displayCheckBoxResult('')", 'dismissCheckBoxResult()', "displayRadioSelect('it\\'s\\\\')",
];

test('every function native code calls runs on pages that lack "favStrBtn" and "analysis"', async () => {
  for (const [fixture, extra] of [['atest.json', []], ['xtest.json', []],
    ['jdtest.json', ["document.getElementById('textarea_reply').value"]]]) {
    const p = await openPage(fixture, AT_EXAM_MODE);
    assert.strictEqual(p.$('#favStrBtn'), null);
    assert.strictEqual(p.$('#analysis'), null);
    for (const script of nativeCalls.concat(extra, ["if (document.body && document.body.firstChild) document.body.innerHTML='';"])) {
      assert.doesNotThrow(() => p.run(script), fixture + ': ' + script);
    }
    assert.deepStrictEqual(p.errors, [], fixture);
    assert.deepStrictEqual(p.sent, [], fixture);
  }
});

test('the favourite calls change the stars that are there', async () => {
  const p = await openPage('atest.json', 0);
  p.run('updateFavImage()');
  assert.strictEqual(p.$('#fav').getAttribute('src'), 'ic_t_fav_true.png');
  assert.strictEqual(p.$('#favStrBtn').getAttribute('src'), 'favCancelBtn.png');
  p.run('updateFavImageR()');
  assert.strictEqual(p.$('#fav').getAttribute('src'), 'ic_t_fav_false.png');
  assert.strictEqual(p.$('#favStrBtn').getAttribute('src'), 'favBtn.png');
});

test('restore scripts show a stored reply, marked or not, and dismissing undoes the marks', async () => {
  const p = await openPage('atest.json', 0);
  p.run("displayRadioSelect('C')");
  assert.strictEqual(p.$('#radio_C').checked, true);
  assert.strictEqual(p.labelOf('radio_C').style.color, '');
  p.run("displayRadioResult('C')");
  assert.strictEqual(p.labelOf('radio_C').style.color, RED);
  assert.ok(p.text('#Explain_Area').includes('您的选择 :C (答错了)'));
  p.run('displayRadioResult()');  // the explanation again: still one "您的选择" row
  assert.strictEqual(p.doc.querySelectorAll('#Explain_Area tr').length, 2);
  p.run('dismissRadioResult()');
  assert.strictEqual(p.labelOf('radio_C').style.color, '');
  assert.strictEqual(p.labelOf('radio_A').style.color, '');
  assert.ok(!p.shown(p.image('wrong_C')) && !p.shown(p.image('right_A')));
  assert.strictEqual(p.$('#radio_A').disabled, false);
  assert.ok(!p.shown(p.$('#Explain_Area')));

  const x = await openPage('xtest.json', 0);
  x.run("displayCheckboxSelect('AC')");
  assert.deepStrictEqual([...'ABCD'].map((l) => x.$('#checkbox_' + l).checked), [true, false, true, false]);
  assert.strictEqual(x.labelOf('checkbox_A').style.color, '');
  x.run("displayCheckBoxResult('AD')");
  assert.strictEqual(x.labelOf('checkbox_D').style.color, RED);
  assert.ok(x.text('#Explain_Area').includes('您的选择 :AD (答错了)'));

  const j = await openPage('jdtest.json', 0);
  j.run('displayexplain()');
  assert.ok(j.shown(j.$('#Explain_Area')));
  assert.strictEqual(j.$('#textarea_reply').disabled, true);
  assert.ok(!j.text('#Explain_Area').includes('您的选择'));
  j.run('dismissexplain()');
  assert.strictEqual(j.$('#textarea_reply').disabled, false);
});

// ---- the display filters (no page of the application calls them) ----

test('the filters judge a question box and show the empty-list message', async () => {
  const p = await openPage('atest.json', 0);
  const $ = p.window.jQuery;
  const box = $('<div class="testbox"><input type="hidden" value="AC"/>' +
    '<input type="checkbox" value="A"/><input type="checkbox" value="B"/><input type="checkbox" value="C"/></div>');
  assert.strictEqual(p.window.IsReplied(box[0]), false);
  box.find('input[value=A]').prop('checked', true);
  assert.strictEqual(p.window.IsReplied(box[0]), true);
  assert.strictEqual(p.window.IsRight(box[0]), false);
  box.find('input[value=C]').prop('checked', true);
  assert.strictEqual(p.window.IsRight(box[0]), true);
  p.run('DisplayBlock(1)');
  assert.strictEqual(p.text('#EmptyDIV'), '很可惜，您还没有答对的题，请再继续努力吧!');
  p.run('DisplayBlock(2)');
  assert.strictEqual(p.doc.querySelectorAll('#EmptyDIV').length, 1);
  assert.strictEqual(p.text('#EmptyDIV'), '恭喜您，您没有答错的题，继续保持喔！');
});

(async () => {
  let failed = 0;
  for (const c of cases) {
    try {
      await c.fn();
      console.log('ok     ' + c.name);
    } catch (e) {
      failed++;
      console.log('FAILED ' + c.name + '\n' + (e && e.stack ? e.stack : e));
    }
  }
  console.log(`${cases.length - failed} of ${cases.length} page-script cases passed`);
  process.exit(failed ? 1 : 0);
})();
