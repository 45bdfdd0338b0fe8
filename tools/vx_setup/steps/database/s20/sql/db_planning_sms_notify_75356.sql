declare @curdate datetime
set @curdate = GetDate()
/* ѕодтверждение записей через N часов после создани€ */
update p set NOT_ACCEPTED = 0
  from PLANNING p
  inner join PL_SUBJ pl on pl.PL_SUBJ_ID = p.PL_SUBJ_ID
 where p.NOT_ACCEPTED = 1
   and ((pl.WEB_ACCEPT = 1 and IsNull(p.PATIENTS_ID, 0) = 0) or pl.WEB_ACCEPT = 2)
   and pl.MAX_ACCEPT_TIME > 0
   and dateadd(hour, pl.MAX_ACCEPT_TIME, p.KRN_CREATE_DATE) < @curdate
/* ѕодтверждение записей за N часов до приема */
update p set NOT_ACCEPTED = 0
  from PLANNING p
  inner join PL_SUBJ pl on pl.PL_SUBJ_ID = p.PL_SUBJ_ID
 where p.NOT_ACCEPTED = 1
   and ((pl.WEB_ACCEPT = 1 and IsNull(p.PATIENTS_ID, 0) = 0) or pl.WEB_ACCEPT = 2)
   and pl.MAX_ACCEPT_TIME_BEFORE > 0
   and p.DATE_START > 0
   and dateadd(hour, -pl.MAX_ACCEPT_TIME_BEFORE, p.DATE_START) < @curdate
