update DIR_ANSW set ANSW_STATE = case
  when IsNull(DIR_ANSW.MOTCONSU_RESP_ID, 0) <> 0 then 1
  when IsNull(p.CANCELLED, 0) <> 0 then 2
  else 0 end
from DIR_ANSW
inner join PATDIREC p on p.PATDIREC_ID = DIR_ANSW.PATDIREC_ID
where p.PL_EXAM_ID is not null
and DIR_ANSW.DIR_ANSW_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
