update DIR_ANSW set ANSW_STATE = case when DIR_ANSW.MOTCONSU_RESP_ID is not null then 1 else 0 end
from DIR_ANSW
inner join PATDIREC P on P.PATDIREC_ID = DIR_ANSW.PATDIREC_ID
where P.PL_EXAM_ID is not null
and P.MOTCONSU_ID is not null
and DIR_ANSW.DIR_ANSW_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
