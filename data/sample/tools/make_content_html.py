#!/usr/bin/env python3
"""Writes the sample bank's HTML question contents (content/*.htm) in GBK.

A question's HTML body is copied into the paper page, which is a GB2312 page, so these contents are
saved in GBK with a matching charset declaration (outline pages and the banner are shown as pages of
their own and stay UTF-8). Pictures live in each page's companion folder and are drawn by make_pictures.py.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(os.path.dirname(HERE), "content")

HEAD = """<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>{title}</title>
<style>
  td, th {{ border: 1px solid #8aa4c8; padding: 2px 8px; }}
  table {{ border-collapse: collapse; }}
  th {{ background: #e1ecfa; }}
  pre {{ font-family: "Courier New", monospace; }}
  /* The paper takes only the body of this page: tables carry their borders as attributes too. */
</style>
</head>
<body>
"""
TAIL = """</body>
</html>
"""

PAGES = {
    "q_list.htm": ("单链表插入", """<p>在如下图所示的单链表中，指针p指向数据域为35的结点，指针s指向新结点（数据域为50）。
要把s所指结点插入到p所指结点之后，正确的语句序列是（&nbsp;&nbsp;）。</p>
<p align="center"><img src="q_list.files/list.png" width="720" height="230" alt="单链表"></p>
<p>结点类型定义为：</p>
<pre>struct node {
    int data;
    struct node *next;
};</pre>
<p>A. p-&gt;next = s; s-&gt;next = p-&gt;next;<br>
B. s-&gt;next = p-&gt;next; p-&gt;next = s;<br>
C. s-&gt;next = p; p-&gt;next = s;<br>
D. p-&gt;next = s-&gt;next; s-&gt;next = p;</p>
"""),
    "q_tree.htm": ("二叉树遍历", """<p>已知一棵二叉树如下图所示，阅读该图并回答下列三个小题。</p>
<p align="center"><img src="q_tree.files/tree.png" width="600" height="350" alt="二叉树"></p>
<p>提示：结点C没有左孩子，结点E没有右孩子。</p>
"""),
    "q_sql_case.htm": ("教学管理数据库", """<p>某学校教学管理数据库中有如下三个表（带下划线的字段为主码）：</p>
<p>学生表 S(<u>Sno</u>, Sname, Ssex, Sage)：学号、姓名、性别、年龄<br>
课程表 C(<u>Cno</u>, Cname, Credit)：课程号、课程名、学分<br>
选课表 SC(<u>Sno, Cno</u>, Grade)：学号、课程号、成绩</p>
<table border="1" cellspacing="0" cellpadding="3" bordercolor="#8aa4c8">
<tr><th colspan="4">学生表 S</th></tr>
<tr><th>Sno</th><th>Sname</th><th>Ssex</th><th>Sage</th></tr>
<tr><td>2023001</td><td>李明</td><td>男</td><td>19</td></tr>
<tr><td>2023002</td><td>王芳</td><td>女</td><td>18</td></tr>
<tr><td>2023003</td><td>张强</td><td>男</td><td>20</td></tr>
<tr><td>2023004</td><td>刘丽</td><td>女</td><td>19</td></tr>
</table>
<br>
<table border="1" cellspacing="0" cellpadding="3" bordercolor="#8aa4c8">
<tr><th colspan="3">课程表 C</th></tr>
<tr><th>Cno</th><th>Cname</th><th>Credit</th></tr>
<tr><td>C01</td><td>C语言程序设计</td><td>4</td></tr>
<tr><td>C02</td><td>数据结构</td><td>3</td></tr>
<tr><td>C03</td><td>数据库原理</td><td>3</td></tr>
</table>
<br>
<table border="1" cellspacing="0" cellpadding="3" bordercolor="#8aa4c8">
<tr><th colspan="3">选课表 SC</th></tr>
<tr><th>Sno</th><th>Cno</th><th>Grade</th></tr>
<tr><td>2023001</td><td>C01</td><td>85</td></tr>
<tr><td>2023001</td><td>C02</td><td>92</td></tr>
<tr><td>2023002</td><td>C01</td><td>58</td></tr>
<tr><td>2023002</td><td>C03</td><td>76</td></tr>
<tr><td>2023003</td><td>C02</td><td>67</td></tr>
<tr><td>2023004</td><td>C02</td><td>88</td></tr>
</table>
<p>根据以上表结构和数据完成下列填空，SQL关键字与函数名请用大写字母填写。</p>
"""),
    "a_quicksort.htm": ("一趟快速排序", """<p>以49为基准，设置low指向第一个元素、high指向最后一个元素，先把基准49暂存起来：</p>
<table border="1" cellspacing="0" cellpadding="3" bordercolor="#8aa4c8">
<tr><th>步骤</th><th>操作</th><th>序列（__ 表示空位）</th></tr>
<tr><td>0</td><td>取出基准49</td><td>__ 38 65 97 76 13 27</td></tr>
<tr><td>1</td><td>high从右向左找到27&lt;49，移到low处</td><td>27 38 65 97 76 13 __</td></tr>
<tr><td>2</td><td>low从左向右找到65&gt;49，移到high处</td><td>27 38 __ 97 76 13 65</td></tr>
<tr><td>3</td><td>high向左找到13&lt;49，移到low处</td><td>27 38 13 97 76 __ 65</td></tr>
<tr><td>4</td><td>low向右找到97&gt;49，移到high处</td><td>27 38 13 __ 76 97 65</td></tr>
<tr><td>5</td><td>high向左移动与low相遇，放回基准49</td><td>27 38 13 49 76 97 65</td></tr>
</table>
<p><b>一趟排序的结果：(27, 38, 13, 49, 76, 97, 65)</b></p>
<p>基准49已经到达最终位置，左边的元素都小于49，右边的元素都大于49；接下来分别对左右两部分继续进行快速排序。</p>
"""),
    "q_gray.htm": ("彩色图像转换为灰度图像", """<p><b>程序设计题：</b>24位真彩色BMP文件由54字节的文件头和像素数据组成，文件头中与本题有关的字段如下（多字节整数均为小端顺序）：</p>
<table border="1" cellspacing="0" cellpadding="3" bordercolor="#8aa4c8">
<tr><th>偏移</th><th>长度</th><th>含义</th></tr>
<tr><td>0</td><td>2</td><td>文件标志，固定为字符'B'、'M'</td></tr>
<tr><td>18</td><td>4</td><td>图像宽度（像素）</td></tr>
<tr><td>22</td><td>4</td><td>图像高度（像素）</td></tr>
<tr><td>28</td><td>2</td><td>每个像素的位数，真彩色为24</td></tr>
</table>
<p>像素数据紧接在文件头之后，按行存放，每个像素依次为蓝、绿、红三个字节；每行的字节数必须是4的倍数，不足时在行末补0。</p>
<p>请编写程序，读入当前目录下的彩色图像文件color.bmp，按公式</p>
<p align="center">灰度 = 0.299 &times; 红 + 0.587 &times; 绿 + 0.114 &times; 蓝（四舍五入）</p>
<p>把每个像素的三个分量都改为该像素的灰度值，写入文件gray.bmp（文件头原样写出）。文件打开失败或不是24位BMP文件时给出提示并结束程序。</p>
<p>下面图1是一幅彩色原图，图2是程序正确运行后得到的灰度图。</p>
<p align="center"><img src="q_gray.files/color.png" width="512" height="352" alt="图1"><br>图1 彩色原图</p>
<p align="center"><img src="q_gray.files/gray.png" width="512" height="352" alt="图2"><br>图2 转换后的灰度图</p>
"""),
}

if __name__ == "__main__":
    os.makedirs(CONTENT, exist_ok=True)
    for name, (title, body) in PAGES.items():
        page = HEAD.format(title=title) + body + TAIL
        with open(os.path.join(CONTENT, name), "wb") as f:
            f.write(page.replace("\n", "\r\n").encode("gbk"))
