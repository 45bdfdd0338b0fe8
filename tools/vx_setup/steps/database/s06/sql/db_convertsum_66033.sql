alter function ConvertSum (@SourceCurrencyID int, @TargetCurrencyID int, @CourceTypeID int, @CourceDate datetime, @Value money)
returns money
as
begin
  declare @DefDevise int, @SourceCours numeric(20, 6), @TargetCours numeric(20, 6)

  select @DefDevise = PRM_VALUE from fm_params where prm_name = 'DEF_DEVISE'

  if @SourceCurrencyID = @DefDevise
    set @SourceCours = 1
  else
    select top 1 @SourceCours = COURS
      from FM_DEVISE_COURS
     where FM_DEVISE_ID = @SourceCurrencyID and FM_COURS_TYPE_ID = @CourceTypeID and COURS_DATE <= @CourceDate
     order by COURS_DATE desc

  if @TargetCurrencyID = @DefDevise
    set @TargetCours = 1
  else
    select top 1 @TargetCours = COURS
      from FM_DEVISE_COURS
     where FM_DEVISE_ID = @TargetCurrencyID and FM_COURS_TYPE_ID = @CourceTypeID and COURS_DATE <= @CourceDate
     order by COURS_DATE desc

  return @Value * @SourceCours / @TargetCours
end
