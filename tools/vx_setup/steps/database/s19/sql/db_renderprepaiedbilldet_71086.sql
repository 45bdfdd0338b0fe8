CREATE PROCEDURE RenderPrepaiedBilldet (@BilldetID int)
AS
declare
  @ClinkPatientsID int,
  @EndDate datetime,
  @DateFrom datetime,
  @DateTo datetime
select @ClinkPatientsID = FM_CLINK_PATIENTS.FM_CLINK_PATIENTS_ID,
       @EndDate = FM_CLINK_PATIENTS.DATE_FROM
  from FM_BILLDET
  join FM_CLINK_PATIENTS on FM_CLINK_PATIENTS.FM_CLINK_PATIENTS_ID = FM_BILLDET.FM_CLINK_PATIENTS_ID
  join FM_CLINK on FM_CLINK.FM_CLINK_ID = FM_CLINK_PATIENTS.FM_CLINK_ID
  join FM_CONTR on FM_CONTR.FM_CONTR_ID = FM_CLINK.FM_CONTR_ID
 where FM_BILLDET.FM_BILLDET_ID = @BilldetID
   and FM_BILLDET.IS_PREPAID = 1
   and FM_CONTR.UPDATE_CLINK_DATES_ON_PAY = 1
if @ClinkPatientsID is null
  return
declare PaidPeriods cursor local for
  select FM_BILLDET.DATE_FROM, FM_BILLDET.DATE_TO
    from FM_BILLDET
    join FM_BILLDET_PAY on FM_BILLDET_PAY.FM_BILLDET_ID = FM_BILLDET.FM_BILLDET_ID
    left outer join FM_PAYMENTS on FM_PAYMENTS.FM_BILLDET_PAY_ID = FM_BILLDET_PAY.FM_BILLDET_PAY_ID
                               and Coalesce(FM_PAYMENTS.WODOLG, 0) = 0
   where FM_BILLDET.FM_CLINK_PATIENTS_ID = @ClinkPatientsID
     and FM_BILLDET.IS_PREPAID = 1
   group by FM_BILLDET.DATE_FROM, FM_BILLDET.DATE_TO, FM_BILLDET_PAY.INVOICE_AMOUNT
  having Round(FM_BILLDET_PAY.INVOICE_AMOUNT - Sum(FM_PAYMENTS.TRAN_AMOUNT), 3, 1) = 0.000
   order by FM_BILLDET.DATE_FROM
open PaidPeriods
fetch next from PaidPeriods into @DateFrom, @DateTo
while @@FETCH_STATUS = 0
begin
  if Abs(DateDiff(day, DateAdd(day, 1, @EndDate), @DateFrom)) <= 1
    set @EndDate = @DateTo
  fetch next from PaidPeriods into @DateFrom, @DateTo
end
close PaidPeriods
deallocate PaidPeriods
update FM_CLINK_PATIENTS set DATE_CANCEL = @EndDate
 where FM_CLINK_PATIENTS_ID = @ClinkPatientsID
