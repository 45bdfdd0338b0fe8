CREATE PROCEDURE sp_CancelExceedPatdir
AS
declare @PatdirecId int
declare cExceed cursor local forward_only for
  select P.PATDIREC_ID
    from PATDIREC P
   inner loop join PL_EXAM E on E.PL_EXAM_ID = P.PL_EXAM_ID
   where P.DIR_STATE = 1
     and E.ACTIVE_PERIOD > 0
     and DateAdd(day, E.ACTIVE_PERIOD + 1, P.BEGIN_DATE_TIME) < GetDate()
open cExceed
fetch next from cExceed into @PatdirecId
while @@FETCH_STATUS = 0
begin
  update DIR_ANSW set ANSW_STATE = 2 where PATDIREC_ID = @PatdirecId and ANSW_STATE = 0
  update PATDIREC set DIR_STATE = 3, CANCELLED = 1 where PATDIREC_ID = @PatdirecId
  fetch next from cExceed into @PatdirecId
end
close cExceed
deallocate cExceed
